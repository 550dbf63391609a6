<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open &amp;log.txt</source>
        <translation>Ouvrir &amp;log.txt</translation>
    </message>
    <message>
        <source>Show the &amp;Folder</source>
        <translation>Afficher le &amp;dossier</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Converting %1 of %2
%3</source>
        <translation>Conversion %1 sur %2
%3</translation>
    </message>
    <message>
        <source>Set &amp;model = 0</source>
        <translation>Mettre &amp;model = 0</translation>
    </message>
    <message>
        <source>&amp;Select an uni Folder</source>
        <translation>&amp;Sélectionner un dossier uni</translation>
    </message>
    <message>
        <source>&amp;Convert Kits</source>
        <translation>&amp;Convertir les kits</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Keep the originals</source>
        <translation>Conserver les &amp;originaux</translation>
    </message>
    <message>
        <source>Before converting, copy every file the run changes into a folder beside the uni folder</source>
        <translation>Avant de convertir, copie chaque fichier que la conversion modifie dans un dossier à côté du dossier uni</translation>
    </message>
    <message>
        <source>&amp;Put Back...</source>
        <translation>&amp;Restaurer...</translation>
    </message>
    <message>
        <source>Put back the originals that a run kept</source>
        <translation>Restaure les originaux conservés par une conversion</translation>
    </message>
    <message>
        <source>Put Back from a Folder of Originals...</source>
        <translation>Restaurer depuis un dossier d&apos;originaux...</translation>
    </message>
    <message>
        <source>Please select your uni</source>
        <translation>Sélectionnez votre dossier uni</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation>«&#xa0;%1&#xa0;» n&apos;est pas un dossier.</translation>
    </message>
    <message>
        <source>Give Varnick one uni folder, not %1 items.</source>
        <translation>Donnez à Varnick un seul dossier uni, pas %1 éléments.</translation>
    </message>
    <message>
        <source>Choose the uni folder with &quot;Select an uni Folder&quot;.</source>
        <translation>Choisissez le dossier uni avec «&#xa0;Sélectionner un dossier uni&#xa0;».</translation>
    </message>
    <message>
        <source>

Choose a uni folder whose parent folder can take a new folder, or untick &quot;Keep the originals&quot;.</source>
        <translation>

Choisissez un dossier uni dont le dossier parent peut accueillir un nouveau dossier, ou décochez «&#xa0;Conserver les originaux&#xa0;».</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Looking for kits...
</source>
        <translation>Recherche des kits...
</translation>
    </message>
    <message>
        <source>Cancelling after the files in hand...
</source>
        <translation>Annulation après les fichiers en cours...
</translation>
    </message>
    <message>
        <source>Please select a folder of originals</source>
        <translation>Sélectionnez un dossier d&apos;originaux</translation>
    </message>
    <message>
        <source>Putting back the originals...
</source>
        <translation>Restauration des originaux...
</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Please select your uni folder!</source>
        <translation>Sélectionnez votre dossier uni&#xa0;!</translation>
    </message>
    <message>
        <source>Template not found!</source>
        <translation>Modèle introuvable&#xa0;!</translation>
    </message>
    <message>
        <source>All of your kits were converted please check log.txt for more info</source>
        <translation>Tous vos kits ont été convertis&#xa0;; consultez log.txt pour en savoir plus</translation>
    </message>
    <message>
        <source>The originals cannot be kept: no kit was touched.</source>
        <translation>Impossible de conserver les originaux&#xa0;: aucun kit n&apos;a été touché.</translation>
    </message>
    <message>
        <source>Put Back Everything Since the First Kept Run</source>
        <translation>Tout restaurer depuis la première conversion conservée</translation>
    </message>
    <message>
        <source>the files put back already are then found as before.</source>
        <translation>les fichiers déjà restaurés seront alors retrouvés comme avant.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview...</source>
        <translation>Aperçu...</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>Aperçu de %1</translation>
    </message>
    <message>
        <source>The kit as it is</source>
        <translation>Le kit tel qu&apos;il est</translation>
    </message>
    <message>
        <source>The sheet a run would write</source>
        <translation>La planche qu&apos;une conversion écrirait</translation>
    </message>
    <message>
        <source>Looking for kits...</source>
        <translation>Recherche des kits...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Pick a file in the list.</source>
        <translation>Choisissez un fichier dans la liste.</translation>
    </message>
    <message>
        <source>Looking at the files: %1 of %2</source>
        <translation>Examen des fichiers&#xa0;: %1 sur %2</translation>
    </message>
    <message>
        <source>A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.</source>
        <translation>Une conversion convertirait %1 kits, en noterait %2 dans log.txt et réécrirait %3 fichiers texte.</translation>
    </message>
    <message>
        <source>A run would stop at %1.</source>
        <translation>Une conversion s&apos;arrêterait à %1.</translation>
    </message>
    <message>
        <source>A folder of originals kept by Varnick: a run passes it by.</source>
        <translation>Un dossier d&apos;originaux gardé par Varnick&#xa0;: une conversion le laisse de côté.</translation>
    </message>
    <message>
        <source>A kit text file: a run rewrites its model lines.</source>
        <translation>Un fichier texte de kit&#xa0;: une conversion réécrit ses lignes model.</translation>
    </message>
    <message>
        <source>Reading the kit...</source>
        <translation>Lecture du kit...</translation>
    </message>
    <message>
        <source>Making the sheet...</source>
        <translation>Création de la planche...</translation>
    </message>
    <message>
        <source>No picture: %1</source>
        <translation>Pas d&apos;image&#xa0;: %1</translation>
    </message>
    <message>
        <source>A run would stop at this file: %1</source>
        <translation>Une conversion s&apos;arrêterait à ce fichier&#xa0;: %1</translation>
    </message>
    <message>
        <source>A run writes no sheet for this file and leaves it as it is.</source>
        <translation>Une conversion n&apos;écrit aucune planche pour ce fichier et le laisse tel quel.</translation>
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
        <translation>&amp;Oui</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>

The originals of the files it changed are kept in %1; &quot;Put Back...&quot; puts them back.</source>
        <translation>

Les originaux des fichiers qu&apos;elle a modifiés sont conservés dans %1&#xa0;; «&#xa0;Restaurer...&#xa0;» les remet en place.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 de plus</translation>
    </message>
    <message>
        <source>
The originals are kept beside the uni folder, in </source>
        <translation>
Les originaux sont conservés à côté du dossier uni, dans </translation>
    </message>
    <message>
        <source>Conversion cancelled while looking for kits: no file was changed.</source>
        <translation>Conversion annulée pendant la recherche des kits&#xa0;: aucun fichier n&apos;a été modifié.</translation>
    </message>
    <message>
        <source>Conversion cancelled after %1 of %2 files.</source>
        <translation>Conversion annulée après %1 fichiers sur %2.</translation>
    </message>
    <message>
        <source>The conversion stopped at a file:
</source>
        <translation>La conversion s&apos;est arrêtée sur un fichier&#xa0;:
</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no originals kept by Varnick: nothing was put back.</source>
        <translation>«&#xa0;%1&#xa0;» ne contient aucun original conservé par Varnick&#xa0;: rien n&apos;a été restauré.</translation>
    </message>
    <message>
        <source>Nothing was put back.</source>
        <translation>Rien n&apos;a été restauré.</translation>
    </message>
    <message>
        <source>Varnick %1.

Put %2 in the folder Varnick was started from, or beside the program.</source>
        <translation>Varnick %1.

Placez %2 dans le dossier depuis lequel Varnick a été lancé, ou à côté du programme.</translation>
    </message>
    <message>
        <source>No run over &apos;%1&apos; kept its originals: there is nothing to put back.</source>
        <translation>Aucune conversion de «&#xa0;%1&#xa0;» n&apos;a conservé ses originaux&#xa0;: il n&apos;y a rien à restaurer.</translation>
    </message>
    <message>
        <source>Runs with &quot;Keep the originals&quot; ticked keep them in a folder beside the uni folder. For originals kept elsewhere, choose &quot;Put Back from a Folder of Originals...&quot;.</source>
        <translation>Les conversions faites avec «&#xa0;Conserver les originaux&#xa0;» coché les conservent dans un dossier à côté du dossier uni. Pour des originaux conservés ailleurs, choisissez «&#xa0;Restaurer depuis un dossier d&apos;originaux...&#xa0;».</translation>
    </message>
    <message>
        <source>The uni folder of these runs, %1, is not there. Put them back into the folder shown, %2?</source>
        <translation>Le dossier uni de ces conversions, %1, n&apos;existe plus. Les restaurer dans le dossier affiché, %2&#xa0;?</translation>
    </message>
    <message>
        <source>Choose Yes if it is the same folder, moved or renamed: only files that hold what a run wrote are replaced.</source>
        <translation>Choisissez Oui s&apos;il s&apos;agit du même dossier, déplacé ou renommé&#xa0;: seuls les fichiers qui contiennent ce qu&apos;une conversion a écrit sont remplacés.</translation>
    </message>
    <message>
        <source>the run of %1</source>
        <translation>la conversion du %1</translation>
    </message>
    <message>
        <source>%1 runs since %2</source>
        <translation>%1 conversions depuis le %2</translation>
    </message>
    <message>
        <source>Put back the originals of %1 in %2?</source>
        <translation>Restaurer les originaux de %1 dans %2&#xa0;?</translation>
    </message>
    <message>
        <source>%1 files the runs changed get their originals from %2 back; log.txt goes if a run made it. A file changed since the runs is left as it is.</source>
        <translation>%1 fichiers modifiés par les conversions retrouvent leurs originaux depuis %2&#xa0;; log.txt est supprimé si une conversion l&apos;a créé. Un fichier modifié depuis les conversions est laissé tel quel.</translation>
    </message>
    <message>
        <source>The originals were put back in %1.</source>
        <translation>Les originaux ont été restaurés dans %1.</translation>
    </message>
    <message>
        <source>The originals were put back in %1, but for files changed since the run, which were left as they are:
</source>
        <translation>Les originaux ont été restaurés dans %1, sauf les fichiers modifiés depuis la conversion, laissés tels quels&#xa0;:
</translation>
    </message>
    <message>
        <source>
The file system did not take the recorded permissions or times of:
</source>
        <translation>
Le système de fichiers n&apos;a pas pris les droits ou les dates enregistrés de&#xa0;:
</translation>
    </message>
    <message>
        <source>Putting back stopped after %1 of %2 files.</source>
        <translation>La restauration s&apos;est arrêtée après %1 fichiers sur %2.</translation>
    </message>
    <message>
        <source>Put back again for the rest; </source>
        <translation>Restaurez à nouveau pour le reste&#xa0;; </translation>
    </message>
    <message>
        <source>Putting back stopped at a file:
</source>
        <translation>La restauration s&apos;est arrêtée sur un fichier&#xa0;:
</translation>
    </message>
    <message>
        <source>The files before it are put back. Mend it and put back again; </source>
        <translation>Les fichiers précédents sont restaurés. Corrigez-le et restaurez à nouveau&#xa0;; </translation>
    </message>
</context>
</TS>
