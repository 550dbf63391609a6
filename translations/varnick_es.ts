<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open &amp;log.txt</source>
        <translation>Abrir &amp;log.txt</translation>
    </message>
    <message>
        <source>Show the &amp;Folder</source>
        <translation>Mostrar la &amp;carpeta</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Converting %1 of %2
%3</source>
        <translation>Convirtiendo %1 de %2
%3</translation>
    </message>
    <message>
        <source>Set &amp;model = 0</source>
        <translation>Poner &amp;model = 0</translation>
    </message>
    <message>
        <source>&amp;Select an uni Folder</source>
        <translation>&amp;Seleccionar carpeta uni</translation>
    </message>
    <message>
        <source>&amp;Convert Kits</source>
        <translation>&amp;Convertir kits</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Sa&amp;lir</translation>
    </message>
    <message>
        <source>&amp;Keep the originals</source>
        <translation>&amp;Guardar los originales</translation>
    </message>
    <message>
        <source>Before converting, copy every file the run changes into a folder beside the uni folder</source>
        <translation>Antes de convertir, copia cada archivo que cambie la conversión en una carpeta junto a la carpeta uni</translation>
    </message>
    <message>
        <source>&amp;Put Back...</source>
        <translation>&amp;Restaurar...</translation>
    </message>
    <message>
        <source>Put back the originals that a run kept</source>
        <translation>Restaura los originales que guardó una conversión</translation>
    </message>
    <message>
        <source>Put Back from a Folder of Originals...</source>
        <translation>Restaurar desde una carpeta de originales...</translation>
    </message>
    <message>
        <source>Please select your uni</source>
        <translation>Selecciona tu carpeta uni</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation>«%1» no es una carpeta.</translation>
    </message>
    <message>
        <source>Give Varnick one uni folder, not %1 items.</source>
        <translation>Dale a Varnick una sola carpeta uni, no %1 elementos.</translation>
    </message>
    <message>
        <source>Choose the uni folder with &quot;Select an uni Folder&quot;.</source>
        <translation>Elige la carpeta uni con «Seleccionar carpeta uni».</translation>
    </message>
    <message>
        <source>

Choose a uni folder whose parent folder can take a new folder, or untick &quot;Keep the originals&quot;.</source>
        <translation>

Elige una carpeta uni cuya carpeta superior admita una carpeta nueva, o desmarca «Guardar los originales».</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Looking for kits...
</source>
        <translation>Buscando kits...
</translation>
    </message>
    <message>
        <source>Cancelling after the files in hand...
</source>
        <translation>Cancelando tras los archivos en curso...
</translation>
    </message>
    <message>
        <source>Please select a folder of originals</source>
        <translation>Selecciona una carpeta de originales</translation>
    </message>
    <message>
        <source>Putting back the originals...
</source>
        <translation>Restaurando los originales...
</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Please select your uni folder!</source>
        <translation>¡Selecciona tu carpeta uni!</translation>
    </message>
    <message>
        <source>Template not found!</source>
        <translation>¡No se encontró la plantilla!</translation>
    </message>
    <message>
        <source>All of your kits were converted please check log.txt for more info</source>
        <translation>Todos tus kits se han convertido; consulta log.txt para más información</translation>
    </message>
    <message>
        <source>The originals cannot be kept: no kit was touched.</source>
        <translation>No se pueden guardar los originales: no se ha tocado ningún kit.</translation>
    </message>
    <message>
        <source>Put Back Everything Since the First Kept Run</source>
        <translation>Restaurar todo desde la primera conversión guardada</translation>
    </message>
    <message>
        <source>the files put back already are then found as before.</source>
        <translation>los archivos ya restaurados se encontrarán entonces como antes.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview...</source>
        <translation>Vista previa...</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>Vista previa de %1</translation>
    </message>
    <message>
        <source>The kit as it is</source>
        <translation>El kit tal como está</translation>
    </message>
    <message>
        <source>The sheet a run would write</source>
        <translation>La hoja que escribiría una conversión</translation>
    </message>
    <message>
        <source>Looking for kits...</source>
        <translation>Buscando kits...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Cerrar</translation>
    </message>
    <message>
        <source>Pick a file in the list.</source>
        <translation>Elija un archivo de la lista.</translation>
    </message>
    <message>
        <source>Looking at the files: %1 of %2</source>
        <translation>Revisando los archivos: %1 de %2</translation>
    </message>
    <message>
        <source>A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.</source>
        <translation>Una conversión convertiría %1 kits, anotaría %2 en log.txt y reescribiría %3 archivos de texto.</translation>
    </message>
    <message>
        <source>A run would stop at %1.</source>
        <translation>Una conversión se detendría en %1.</translation>
    </message>
    <message>
        <source>A folder of originals kept by Varnick: a run passes it by.</source>
        <translation>Una carpeta de originales guardada por Varnick: una conversión la pasa por alto.</translation>
    </message>
    <message>
        <source>A kit text file: a run rewrites its model lines.</source>
        <translation>Un archivo de texto de kit: una conversión reescribe sus líneas model.</translation>
    </message>
    <message>
        <source>Reading the kit...</source>
        <translation>Leyendo el kit...</translation>
    </message>
    <message>
        <source>Making the sheet...</source>
        <translation>Creando la hoja...</translation>
    </message>
    <message>
        <source>No picture: %1</source>
        <translation>Sin imagen: %1</translation>
    </message>
    <message>
        <source>A run would stop at this file: %1</source>
        <translation>Una conversión se detendría en este archivo: %1</translation>
    </message>
    <message>
        <source>A run writes no sheet for this file and leaves it as it is.</source>
        <translation>Una conversión no escribe ninguna hoja para este archivo y lo deja como está.</translation>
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
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Sí</translation>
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

Los originales de los archivos que cambió se guardan en %1; «Restaurar...» los restaura.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>y %1 más</translation>
    </message>
    <message>
        <source>
The originals are kept beside the uni folder, in </source>
        <translation>
Los originales se guardan junto a la carpeta uni, en </translation>
    </message>
    <message>
        <source>Conversion cancelled while looking for kits: no file was changed.</source>
        <translation>Conversión cancelada mientras se buscaban kits: no se cambió ningún archivo.</translation>
    </message>
    <message>
        <source>Conversion cancelled after %1 of %2 files.</source>
        <translation>Conversión cancelada tras %1 de %2 archivos.</translation>
    </message>
    <message>
        <source>The conversion stopped at a file:
</source>
        <translation>La conversión se detuvo en un archivo:
</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no originals kept by Varnick: nothing was put back.</source>
        <translation>«%1» no contiene originales guardados por Varnick: no se restauró nada.</translation>
    </message>
    <message>
        <source>Nothing was put back.</source>
        <translation>No se restauró nada.</translation>
    </message>
    <message>
        <source>Varnick %1.

Put %2 in the folder Varnick was started from, or beside the program.</source>
        <translation>Varnick %1.

Pon %2 en la carpeta desde la que se inició Varnick, o junto al programa.</translation>
    </message>
    <message>
        <source>No run over &apos;%1&apos; kept its originals: there is nothing to put back.</source>
        <translation>Ninguna conversión de «%1» guardó sus originales: no hay nada que restaurar.</translation>
    </message>
    <message>
        <source>Runs with &quot;Keep the originals&quot; ticked keep them in a folder beside the uni folder. For originals kept elsewhere, choose &quot;Put Back from a Folder of Originals...&quot;.</source>
        <translation>Las conversiones con «Guardar los originales» marcado los guardan en una carpeta junto a la carpeta uni. Para originales guardados en otro lugar, elige «Restaurar desde una carpeta de originales...».</translation>
    </message>
    <message>
        <source>The uni folder of these runs, %1, is not there. Put them back into the folder shown, %2?</source>
        <translation>La carpeta uni de estas conversiones, %1, ya no está. ¿Restaurarlas en la carpeta mostrada, %2?</translation>
    </message>
    <message>
        <source>Choose Yes if it is the same folder, moved or renamed: only files that hold what a run wrote are replaced.</source>
        <translation>Elige Sí si es la misma carpeta, movida o renombrada: solo se reemplazan los archivos que contienen lo que escribió una conversión.</translation>
    </message>
    <message>
        <source>the run of %1</source>
        <translation>la conversión del %1</translation>
    </message>
    <message>
        <source>%1 runs since %2</source>
        <translation>%1 conversiones desde el %2</translation>
    </message>
    <message>
        <source>Put back the originals of %1 in %2?</source>
        <translation>¿Restaurar los originales de %1 en %2?</translation>
    </message>
    <message>
        <source>%1 files the runs changed get their originals from %2 back; log.txt goes if a run made it. A file changed since the runs is left as it is.</source>
        <translation>%1 archivos que cambiaron las conversiones recuperan sus originales desde %2; log.txt se borra si lo creó una conversión. Un archivo cambiado después de las conversiones se deja como está.</translation>
    </message>
    <message>
        <source>The originals were put back in %1.</source>
        <translation>Los originales se restauraron en %1.</translation>
    </message>
    <message>
        <source>The originals were put back in %1, but for files changed since the run, which were left as they are:
</source>
        <translation>Los originales se restauraron en %1, salvo los archivos cambiados después de la conversión, que se dejaron como estaban:
</translation>
    </message>
    <message>
        <source>
The file system did not take the recorded permissions or times of:
</source>
        <translation>
El sistema de archivos no aceptó los permisos o las fechas registrados de:
</translation>
    </message>
    <message>
        <source>Putting back stopped after %1 of %2 files.</source>
        <translation>La restauración se detuvo tras %1 de %2 archivos.</translation>
    </message>
    <message>
        <source>Put back again for the rest; </source>
        <translation>Vuelve a restaurar para el resto; </translation>
    </message>
    <message>
        <source>Putting back stopped at a file:
</source>
        <translation>La restauración se detuvo en un archivo:
</translation>
    </message>
    <message>
        <source>The files before it are put back. Mend it and put back again; </source>
        <translation>Los archivos anteriores ya están restaurados. Corrígelo y vuelve a restaurar; </translation>
    </message>
</context>
</TS>
