<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open &amp;log.txt</source>
        <translation>Apri &amp;log.txt</translation>
    </message>
    <message>
        <source>Show the &amp;Folder</source>
        <translation>Mostra la &amp;cartella</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Converting %1 of %2
%3</source>
        <translation>Conversione %1 di %2
%3</translation>
    </message>
    <message>
        <source>Set &amp;model = 0</source>
        <translation>Imposta &amp;model = 0</translation>
    </message>
    <message>
        <source>&amp;Select an uni Folder</source>
        <translation>&amp;Seleziona una cartella uni</translation>
    </message>
    <message>
        <source>&amp;Convert Kits</source>
        <translation>&amp;Converti i kit</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <source>&amp;Keep the originals</source>
        <translation>Conserva gli &amp;originali</translation>
    </message>
    <message>
        <source>Before converting, copy every file the run changes into a folder beside the uni folder</source>
        <translation>Prima di convertire, copia ogni file che la conversione modifica in una cartella accanto alla cartella uni</translation>
    </message>
    <message>
        <source>&amp;Put Back...</source>
        <translation>&amp;Ripristina...</translation>
    </message>
    <message>
        <source>Put back the originals that a run kept</source>
        <translation>Ripristina gli originali conservati da una conversione</translation>
    </message>
    <message>
        <source>Put Back from a Folder of Originals...</source>
        <translation>Ripristina da una cartella di originali...</translation>
    </message>
    <message>
        <source>Please select your uni</source>
        <translation>Seleziona la tua cartella uni</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation>«%1» non è una cartella.</translation>
    </message>
    <message>
        <source>Give Varnick one uni folder, not %1 items.</source>
        <translation>Dai a Varnick una sola cartella uni, non %1 elementi.</translation>
    </message>
    <message>
        <source>Choose the uni folder with &quot;Select an uni Folder&quot;.</source>
        <translation>Scegli la cartella uni con «Seleziona una cartella uni».</translation>
    </message>
    <message>
        <source>

Choose a uni folder whose parent folder can take a new folder, or untick &quot;Keep the originals&quot;.</source>
        <translation>

Scegli una cartella uni la cui cartella superiore possa accogliere una nuova cartella, oppure togli la spunta a «Conserva gli originali».</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>Looking for kits...
</source>
        <translation>Ricerca dei kit...
</translation>
    </message>
    <message>
        <source>Cancelling after the files in hand...
</source>
        <translation>Annullamento dopo i file in lavorazione...
</translation>
    </message>
    <message>
        <source>Please select a folder of originals</source>
        <translation>Seleziona una cartella di originali</translation>
    </message>
    <message>
        <source>Putting back the originals...
</source>
        <translation>Ripristino degli originali...
</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Please select your uni folder!</source>
        <translation>Seleziona la tua cartella uni!</translation>
    </message>
    <message>
        <source>Template not found!</source>
        <translation>Modello non trovato!</translation>
    </message>
    <message>
        <source>All of your kits were converted please check log.txt for more info</source>
        <translation>Tutti i tuoi kit sono stati convertiti; consulta log.txt per maggiori informazioni</translation>
    </message>
    <message>
        <source>The originals cannot be kept: no kit was touched.</source>
        <translation>Impossibile conservare gli originali: nessun kit è stato toccato.</translation>
    </message>
    <message>
        <source>Put Back Everything Since the First Kept Run</source>
        <translation>Ripristina tutto dalla prima conversione conservata</translation>
    </message>
    <message>
        <source>the files put back already are then found as before.</source>
        <translation>i file già ripristinati verranno poi trovati come prima.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview...</source>
        <translation>Anteprima...</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>Anteprima di %1</translation>
    </message>
    <message>
        <source>The kit as it is</source>
        <translation>Il kit così com&apos;è</translation>
    </message>
    <message>
        <source>The sheet a run would write</source>
        <translation>Il foglio che una conversione scriverebbe</translation>
    </message>
    <message>
        <source>Looking for kits...</source>
        <translation>Ricerca dei kit...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Chiudi</translation>
    </message>
    <message>
        <source>Pick a file in the list.</source>
        <translation>Scegli un file nell&apos;elenco.</translation>
    </message>
    <message>
        <source>Looking at the files: %1 of %2</source>
        <translation>Esame dei file: %1 di %2</translation>
    </message>
    <message>
        <source>A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.</source>
        <translation>Una conversione convertirebbe %1 kit, ne annoterebbe %2 in log.txt e riscriverebbe %3 file di testo.</translation>
    </message>
    <message>
        <source>A run would stop at %1.</source>
        <translation>Una conversione si fermerebbe a %1.</translation>
    </message>
    <message>
        <source>A folder of originals kept by Varnick: a run passes it by.</source>
        <translation>Una cartella di originali conservata da Varnick: una conversione la salta.</translation>
    </message>
    <message>
        <source>A kit text file: a run rewrites its model lines.</source>
        <translation>Un file di testo del kit: una conversione ne riscrive le righe model.</translation>
    </message>
    <message>
        <source>Reading the kit...</source>
        <translation>Lettura del kit...</translation>
    </message>
    <message>
        <source>Making the sheet...</source>
        <translation>Creazione del foglio...</translation>
    </message>
    <message>
        <source>No picture: %1</source>
        <translation>Nessuna immagine: %1</translation>
    </message>
    <message>
        <source>A run would stop at this file: %1</source>
        <translation>Una conversione si fermerebbe a questo file: %1</translation>
    </message>
    <message>
        <source>A run writes no sheet for this file and leaves it as it is.</source>
        <translation>Una conversione non scrive alcun foglio per questo file e lo lascia com&apos;è.</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <extracomment>&quot;LTR&quot; for a language written left to right, &quot;RTL&quot; for one written right to left</extracomment>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Sì</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>

The originals of the files it changed are kept in %1; &quot;Put Back...&quot; puts them back.</source>
        <translation>

Gli originali dei file che ha modificato sono conservati in %1; «Ripristina...» li ripristina.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>e altri %1</translation>
    </message>
    <message>
        <source>
The originals are kept beside the uni folder, in </source>
        <translation>
Gli originali sono conservati accanto alla cartella uni, in </translation>
    </message>
    <message>
        <source>Conversion cancelled while looking for kits: no file was changed.</source>
        <translation>Conversione annullata durante la ricerca dei kit: nessun file è stato modificato.</translation>
    </message>
    <message>
        <source>Conversion cancelled after %1 of %2 files.</source>
        <translation>Conversione annullata dopo %1 file su %2.</translation>
    </message>
    <message>
        <source>The conversion stopped at a file:
</source>
        <translation>La conversione si è fermata a un file:
</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no originals kept by Varnick: nothing was put back.</source>
        <translation>«%1» non contiene originali conservati da Varnick: non è stato ripristinato nulla.</translation>
    </message>
    <message>
        <source>Nothing was put back.</source>
        <translation>Non è stato ripristinato nulla.</translation>
    </message>
    <message>
        <source>Varnick %1.

Put %2 in the folder Varnick was started from, or beside the program.</source>
        <translation>Varnick %1.

Metti %2 nella cartella da cui è stato avviato Varnick, oppure accanto al programma.</translation>
    </message>
    <message>
        <source>No run over &apos;%1&apos; kept its originals: there is nothing to put back.</source>
        <translation>Nessuna conversione di «%1» ha conservato gli originali: non c&apos;è nulla da ripristinare.</translation>
    </message>
    <message>
        <source>Runs with &quot;Keep the originals&quot; ticked keep them in a folder beside the uni folder. For originals kept elsewhere, choose &quot;Put Back from a Folder of Originals...&quot;.</source>
        <translation>Le conversioni con «Conserva gli originali» spuntato li conservano in una cartella accanto alla cartella uni. Per originali conservati altrove, scegli «Ripristina da una cartella di originali...».</translation>
    </message>
    <message>
        <source>The uni folder of these runs, %1, is not there. Put them back into the folder shown, %2?</source>
        <translation>La cartella uni di queste conversioni, %1, non c&apos;è più. Ripristinarle nella cartella mostrata, %2?</translation>
    </message>
    <message>
        <source>Choose Yes if it is the same folder, moved or renamed: only files that hold what a run wrote are replaced.</source>
        <translation>Scegli Sì se è la stessa cartella, spostata o rinominata: vengono sostituiti solo i file che contengono ciò che una conversione ha scritto.</translation>
    </message>
    <message>
        <source>the run of %1</source>
        <translation>la conversione del %1</translation>
    </message>
    <message>
        <source>%1 runs since %2</source>
        <translation>%1 conversioni dal %2</translation>
    </message>
    <message>
        <source>Put back the originals of %1 in %2?</source>
        <translation>Ripristinare gli originali di %1 in %2?</translation>
    </message>
    <message>
        <source>%1 files the runs changed get their originals from %2 back; log.txt goes if a run made it. A file changed since the runs is left as it is.</source>
        <translation>%1 file modificati dalle conversioni riavranno i loro originali da %2; log.txt viene rimosso se l&apos;ha creato una conversione. Un file modificato dopo le conversioni resta com&apos;è.</translation>
    </message>
    <message>
        <source>The originals were put back in %1.</source>
        <translation>Gli originali sono stati ripristinati in %1.</translation>
    </message>
    <message>
        <source>The originals were put back in %1, but for files changed since the run, which were left as they are:
</source>
        <translation>Gli originali sono stati ripristinati in %1, tranne i file modificati dopo la conversione, che sono rimasti com&apos;erano:
</translation>
    </message>
    <message>
        <source>
The file system did not take the recorded permissions or times of:
</source>
        <translation>
Il file system non ha accettato i permessi o le date registrati di:
</translation>
    </message>
    <message>
        <source>Putting back stopped after %1 of %2 files.</source>
        <translation>Il ripristino si è fermato dopo %1 file su %2.</translation>
    </message>
    <message>
        <source>Put back again for the rest; </source>
        <translation>Ripristina di nuovo per il resto; </translation>
    </message>
    <message>
        <source>Putting back stopped at a file:
</source>
        <translation>Il ripristino si è fermato a un file:
</translation>
    </message>
    <message>
        <source>The files before it are put back. Mend it and put back again; </source>
        <translation>I file precedenti sono già ripristinati. Correggilo e ripristina di nuovo; </translation>
    </message>
</context>
</TS>
