<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open &amp;log.txt</source>
        <translation>Abrir &amp;log.txt</translation>
    </message>
    <message>
        <source>Show the &amp;Folder</source>
        <translation>Mostrar a &amp;pasta</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Converting %1 of %2
%3</source>
        <translation>Convertendo %1 de %2
%3</translation>
    </message>
    <message>
        <source>Set &amp;model = 0</source>
        <translation>Definir &amp;model = 0</translation>
    </message>
    <message>
        <source>&amp;Select an uni Folder</source>
        <translation>&amp;Selecionar pasta uni</translation>
    </message>
    <message>
        <source>&amp;Convert Kits</source>
        <translation>&amp;Converter kits</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Sa&amp;ir</translation>
    </message>
    <message>
        <source>&amp;Keep the originals</source>
        <translation>Manter os &amp;originais</translation>
    </message>
    <message>
        <source>Before converting, copy every file the run changes into a folder beside the uni folder</source>
        <translation>Antes de converter, copia cada arquivo que a conversão alterar para uma pasta ao lado da pasta uni</translation>
    </message>
    <message>
        <source>&amp;Put Back...</source>
        <translation>&amp;Restaurar...</translation>
    </message>
    <message>
        <source>Put back the originals that a run kept</source>
        <translation>Restaura os originais que uma conversão guardou</translation>
    </message>
    <message>
        <source>Put Back from a Folder of Originals...</source>
        <translation>Restaurar de uma pasta de originais...</translation>
    </message>
    <message>
        <source>Please select your uni</source>
        <translation>Selecione a sua pasta uni</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation>“%1” não é uma pasta.</translation>
    </message>
    <message>
        <source>Give Varnick one uni folder, not %1 items.</source>
        <translation>Dê ao Varnick uma única pasta uni, não %1 itens.</translation>
    </message>
    <message>
        <source>Choose the uni folder with &quot;Select an uni Folder&quot;.</source>
        <translation>Escolha a pasta uni com “Selecionar pasta uni”.</translation>
    </message>
    <message>
        <source>

Choose a uni folder whose parent folder can take a new folder, or untick &quot;Keep the originals&quot;.</source>
        <translation>

Escolha uma pasta uni cuja pasta superior aceite uma pasta nova, ou desmarque “Manter os originais”.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Looking for kits...
</source>
        <translation>Procurando kits...
</translation>
    </message>
    <message>
        <source>Cancelling after the files in hand...
</source>
        <translation>Cancelando após os arquivos em andamento...
</translation>
    </message>
    <message>
        <source>Please select a folder of originals</source>
        <translation>Selecione uma pasta de originais</translation>
    </message>
    <message>
        <source>Putting back the originals...
</source>
        <translation>Restaurando os originais...
</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Please select your uni folder!</source>
        <translation>Selecione a sua pasta uni!</translation>
    </message>
    <message>
        <source>Template not found!</source>
        <translation>Modelo não encontrado!</translation>
    </message>
    <message>
        <source>All of your kits were converted please check log.txt for more info</source>
        <translation>Todos os seus kits foram convertidos; veja o log.txt para mais informações</translation>
    </message>
    <message>
        <source>The originals cannot be kept: no kit was touched.</source>
        <translation>Não é possível guardar os originais: nenhum kit foi alterado.</translation>
    </message>
    <message>
        <source>Put Back Everything Since the First Kept Run</source>
        <translation>Restaurar tudo desde a primeira conversão guardada</translation>
    </message>
    <message>
        <source>the files put back already are then found as before.</source>
        <translation>os arquivos já restaurados serão então encontrados como antes.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview...</source>
        <translation>Prévia...</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>Prévia de %1</translation>
    </message>
    <message>
        <source>The kit as it is</source>
        <translation>O kit como está</translation>
    </message>
    <message>
        <source>The sheet a run would write</source>
        <translation>A folha que uma conversão gravaria</translation>
    </message>
    <message>
        <source>Looking for kits...</source>
        <translation>Procurando kits...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fechar</translation>
    </message>
    <message>
        <source>Pick a file in the list.</source>
        <translation>Escolha um arquivo na lista.</translation>
    </message>
    <message>
        <source>Looking at the files: %1 of %2</source>
        <translation>Examinando os arquivos: %1 de %2</translation>
    </message>
    <message>
        <source>A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.</source>
        <translation>Uma conversão converteria %1 kits, registraria %2 em log.txt e reescreveria %3 arquivos de texto.</translation>
    </message>
    <message>
        <source>A run would stop at %1.</source>
        <translation>Uma conversão pararia em %1.</translation>
    </message>
    <message>
        <source>A folder of originals kept by Varnick: a run passes it by.</source>
        <translation>Uma pasta de originais guardada pelo Varnick: uma conversão a ignora.</translation>
    </message>
    <message>
        <source>A kit text file: a run rewrites its model lines.</source>
        <translation>Um arquivo de texto de kit: uma conversão reescreve suas linhas model.</translation>
    </message>
    <message>
        <source>Reading the kit...</source>
        <translation>Lendo o kit...</translation>
    </message>
    <message>
        <source>Making the sheet...</source>
        <translation>Criando a folha...</translation>
    </message>
    <message>
        <source>No picture: %1</source>
        <translation>Sem imagem: %1</translation>
    </message>
    <message>
        <source>A run would stop at this file: %1</source>
        <translation>Uma conversão pararia neste arquivo: %1</translation>
    </message>
    <message>
        <source>A run writes no sheet for this file and leaves it as it is.</source>
        <translation>Uma conversão não grava folha para este arquivo e o deixa como está.</translation>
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
        <translation>&amp;Sim</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Não</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>

The originals of the files it changed are kept in %1; &quot;Put Back...&quot; puts them back.</source>
        <translation>

Os originais dos arquivos que ela alterou estão guardados em %1; “Restaurar...” os restaura.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>e mais %1</translation>
    </message>
    <message>
        <source>
The originals are kept beside the uni folder, in </source>
        <translation>
Os originais estão guardados ao lado da pasta uni, em </translation>
    </message>
    <message>
        <source>Conversion cancelled while looking for kits: no file was changed.</source>
        <translation>Conversão cancelada durante a busca de kits: nenhum arquivo foi alterado.</translation>
    </message>
    <message>
        <source>Conversion cancelled after %1 of %2 files.</source>
        <translation>Conversão cancelada após %1 de %2 arquivos.</translation>
    </message>
    <message>
        <source>The conversion stopped at a file:
</source>
        <translation>A conversão parou em um arquivo:
</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no originals kept by Varnick: nothing was put back.</source>
        <translation>“%1” não contém originais guardados pelo Varnick: nada foi restaurado.</translation>
    </message>
    <message>
        <source>Nothing was put back.</source>
        <translation>Nada foi restaurado.</translation>
    </message>
    <message>
        <source>Varnick %1.

Put %2 in the folder Varnick was started from, or beside the program.</source>
        <translation>Varnick %1.

Coloque %2 na pasta de onde o Varnick foi iniciado, ou ao lado do programa.</translation>
    </message>
    <message>
        <source>No run over &apos;%1&apos; kept its originals: there is nothing to put back.</source>
        <translation>Nenhuma conversão de “%1” guardou os originais: não há nada para restaurar.</translation>
    </message>
    <message>
        <source>Runs with &quot;Keep the originals&quot; ticked keep them in a folder beside the uni folder. For originals kept elsewhere, choose &quot;Put Back from a Folder of Originals...&quot;.</source>
        <translation>As conversões com “Manter os originais” marcado os guardam em uma pasta ao lado da pasta uni. Para originais guardados em outro lugar, escolha “Restaurar de uma pasta de originais...”.</translation>
    </message>
    <message>
        <source>The uni folder of these runs, %1, is not there. Put them back into the folder shown, %2?</source>
        <translation>A pasta uni dessas conversões, %1, não existe mais. Restaurá-las na pasta mostrada, %2?</translation>
    </message>
    <message>
        <source>Choose Yes if it is the same folder, moved or renamed: only files that hold what a run wrote are replaced.</source>
        <translation>Escolha Sim se for a mesma pasta, movida ou renomeada: só são substituídos os arquivos que contêm o que uma conversão gravou.</translation>
    </message>
    <message>
        <source>the run of %1</source>
        <translation>a conversão de %1</translation>
    </message>
    <message>
        <source>%1 runs since %2</source>
        <translation>%1 conversões desde %2</translation>
    </message>
    <message>
        <source>Put back the originals of %1 in %2?</source>
        <translation>Restaurar os originais de %1 em %2?</translation>
    </message>
    <message>
        <source>%1 files the runs changed get their originals from %2 back; log.txt goes if a run made it. A file changed since the runs is left as it is.</source>
        <translation>%1 arquivos alterados pelas conversões recebem de volta seus originais de %2; o log.txt é removido se uma conversão o criou. Um arquivo alterado depois das conversões fica como está.</translation>
    </message>
    <message>
        <source>The originals were put back in %1.</source>
        <translation>Os originais foram restaurados em %1.</translation>
    </message>
    <message>
        <source>The originals were put back in %1, but for files changed since the run, which were left as they are:
</source>
        <translation>Os originais foram restaurados em %1, exceto os arquivos alterados depois da conversão, que ficaram como estavam:
</translation>
    </message>
    <message>
        <source>
The file system did not take the recorded permissions or times of:
</source>
        <translation>
O sistema de arquivos não aceitou as permissões ou as datas registradas de:
</translation>
    </message>
    <message>
        <source>Putting back stopped after %1 of %2 files.</source>
        <translation>A restauração parou após %1 de %2 arquivos.</translation>
    </message>
    <message>
        <source>Put back again for the rest; </source>
        <translation>Restaure de novo para o resto; </translation>
    </message>
    <message>
        <source>Putting back stopped at a file:
</source>
        <translation>A restauração parou em um arquivo:
</translation>
    </message>
    <message>
        <source>The files before it are put back. Mend it and put back again; </source>
        <translation>Os arquivos anteriores já foram restaurados. Corrija-o e restaure de novo; </translation>
    </message>
</context>
</TS>
