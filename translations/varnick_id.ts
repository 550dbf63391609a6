<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open &amp;log.txt</source>
        <translation>Buka &amp;log.txt</translation>
    </message>
    <message>
        <source>Show the &amp;Folder</source>
        <translation>Tampilkan &amp;Folder</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Converting %1 of %2
%3</source>
        <translation>Mengonversi %1 dari %2
%3</translation>
    </message>
    <message>
        <source>Set &amp;model = 0</source>
        <translation>Setel &amp;model = 0</translation>
    </message>
    <message>
        <source>&amp;Select an uni Folder</source>
        <translation>&amp;Pilih folder uni</translation>
    </message>
    <message>
        <source>&amp;Convert Kits</source>
        <translation>&amp;Konversi kit</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Kelua&amp;r</translation>
    </message>
    <message>
        <source>&amp;Keep the originals</source>
        <translation>&amp;Simpan file asli</translation>
    </message>
    <message>
        <source>Before converting, copy every file the run changes into a folder beside the uni folder</source>
        <translation>Sebelum konversi, salin setiap file yang diubah konversi ke sebuah folder di samping folder uni</translation>
    </message>
    <message>
        <source>&amp;Put Back...</source>
        <translation>Pu&amp;lihkan...</translation>
    </message>
    <message>
        <source>Put back the originals that a run kept</source>
        <translation>Pulihkan file asli yang disimpan oleh sebuah konversi</translation>
    </message>
    <message>
        <source>Put Back from a Folder of Originals...</source>
        <translation>Pulihkan dari Folder File Asli...</translation>
    </message>
    <message>
        <source>Please select your uni</source>
        <translation>Silakan pilih folder uni Anda</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation>&apos;%1&apos; bukan folder.</translation>
    </message>
    <message>
        <source>Give Varnick one uni folder, not %1 items.</source>
        <translation>Berikan satu folder uni kepada Varnick, bukan %1 item.</translation>
    </message>
    <message>
        <source>Choose the uni folder with &quot;Select an uni Folder&quot;.</source>
        <translation>Pilih folder uni dengan &quot;Pilih folder uni&quot;.</translation>
    </message>
    <message>
        <source>

Choose a uni folder whose parent folder can take a new folder, or untick &quot;Keep the originals&quot;.</source>
        <translation>

Pilih folder uni yang folder induknya dapat menampung folder baru, atau hapus centang &quot;Simpan file asli&quot;.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Batal</translation>
    </message>
    <message>
        <source>Looking for kits...
</source>
        <translation>Mencari kit...
</translation>
    </message>
    <message>
        <source>Cancelling after the files in hand...
</source>
        <translation>Membatalkan setelah file yang sedang diproses...
</translation>
    </message>
    <message>
        <source>Please select a folder of originals</source>
        <translation>Silakan pilih folder file asli</translation>
    </message>
    <message>
        <source>Putting back the originals...
</source>
        <translation>Memulihkan file asli...
</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Please select your uni folder!</source>
        <translation>Silakan pilih folder uni Anda!</translation>
    </message>
    <message>
        <source>Template not found!</source>
        <translation>Templat tidak ditemukan!</translation>
    </message>
    <message>
        <source>All of your kits were converted please check log.txt for more info</source>
        <translation>Semua kit Anda telah dikonversi, silakan periksa log.txt untuk info lebih lanjut</translation>
    </message>
    <message>
        <source>The originals cannot be kept: no kit was touched.</source>
        <translation>File asli tidak dapat disimpan: tidak ada kit yang diubah.</translation>
    </message>
    <message>
        <source>Put Back Everything Since the First Kept Run</source>
        <translation>Pulihkan Semua Sejak Konversi Pertama yang Disimpan</translation>
    </message>
    <message>
        <source>the files put back already are then found as before.</source>
        <translation>file yang sudah dipulihkan akan tetap seperti sebelumnya.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview...</source>
        <translation>Pratinjau...</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>Pratinjau %1</translation>
    </message>
    <message>
        <source>The kit as it is</source>
        <translation>Kit apa adanya</translation>
    </message>
    <message>
        <source>The sheet a run would write</source>
        <translation>Lembar yang akan ditulis konversi</translation>
    </message>
    <message>
        <source>Looking for kits...</source>
        <translation>Mencari kit...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Tutup</translation>
    </message>
    <message>
        <source>Pick a file in the list.</source>
        <translation>Pilih file di daftar.</translation>
    </message>
    <message>
        <source>Looking at the files: %1 of %2</source>
        <translation>Memeriksa file: %1 dari %2</translation>
    </message>
    <message>
        <source>A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.</source>
        <translation>Konversi akan mengubah %1 kit, mencatat %2 di log.txt, dan menulis ulang %3 file teks.</translation>
    </message>
    <message>
        <source>A run would stop at %1.</source>
        <translation>Konversi akan berhenti di %1.</translation>
    </message>
    <message>
        <source>A folder of originals kept by Varnick: a run passes it by.</source>
        <translation>Folder asli yang disimpan Varnick: konversi melewatinya.</translation>
    </message>
    <message>
        <source>A kit text file: a run rewrites its model lines.</source>
        <translation>File teks kit: konversi menulis ulang baris model-nya.</translation>
    </message>
    <message>
        <source>Reading the kit...</source>
        <translation>Membaca kit...</translation>
    </message>
    <message>
        <source>Making the sheet...</source>
        <translation>Membuat lembar...</translation>
    </message>
    <message>
        <source>No picture: %1</source>
        <translation>Tanpa gambar: %1</translation>
    </message>
    <message>
        <source>A run would stop at this file: %1</source>
        <translation>Konversi akan berhenti di file ini: %1</translation>
    </message>
    <message>
        <source>A run writes no sheet for this file and leaves it as it is.</source>
        <translation>Konversi tidak menulis lembar untuk file ini dan membiarkannya apa adanya.</translation>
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
        <translation>&amp;Ya</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Tidak</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>

The originals of the files it changed are kept in %1; &quot;Put Back...&quot; puts them back.</source>
        <translation>

File asli dari file yang diubahnya disimpan di %1; &quot;Pulihkan...&quot; mengembalikannya.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>dan %1 lainnya</translation>
    </message>
    <message>
        <source>
The originals are kept beside the uni folder, in </source>
        <translation>
File asli disimpan di samping folder uni, di </translation>
    </message>
    <message>
        <source>Conversion cancelled while looking for kits: no file was changed.</source>
        <translation>Konversi dibatalkan saat mencari kit: tidak ada file yang diubah.</translation>
    </message>
    <message>
        <source>Conversion cancelled after %1 of %2 files.</source>
        <translation>Konversi dibatalkan setelah %1 dari %2 file.</translation>
    </message>
    <message>
        <source>The conversion stopped at a file:
</source>
        <translation>Konversi berhenti pada sebuah file:
</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no originals kept by Varnick: nothing was put back.</source>
        <translation>&apos;%1&apos; tidak berisi file asli yang disimpan Varnick: tidak ada yang dipulihkan.</translation>
    </message>
    <message>
        <source>Nothing was put back.</source>
        <translation>Tidak ada yang dipulihkan.</translation>
    </message>
    <message>
        <source>Varnick %1.

Put %2 in the folder Varnick was started from, or beside the program.</source>
        <translation>Varnick %1.

Letakkan %2 di folder tempat Varnick dijalankan, atau di samping programnya.</translation>
    </message>
    <message>
        <source>No run over &apos;%1&apos; kept its originals: there is nothing to put back.</source>
        <translation>Tidak ada konversi atas &apos;%1&apos; yang menyimpan file aslinya: tidak ada yang perlu dipulihkan.</translation>
    </message>
    <message>
        <source>Runs with &quot;Keep the originals&quot; ticked keep them in a folder beside the uni folder. For originals kept elsewhere, choose &quot;Put Back from a Folder of Originals...&quot;.</source>
        <translation>Konversi dengan &quot;Simpan file asli&quot; tercentang menyimpannya di sebuah folder di samping folder uni. Untuk file asli yang disimpan di tempat lain, pilih &quot;Pulihkan dari Folder File Asli...&quot;.</translation>
    </message>
    <message>
        <source>The uni folder of these runs, %1, is not there. Put them back into the folder shown, %2?</source>
        <translation>Folder uni dari konversi ini, %1, tidak ada. Pulihkan ke folder yang ditampilkan, %2?</translation>
    </message>
    <message>
        <source>Choose Yes if it is the same folder, moved or renamed: only files that hold what a run wrote are replaced.</source>
        <translation>Pilih Ya jika itu folder yang sama, yang dipindah atau diganti namanya: hanya file yang berisi tulisan sebuah konversi yang diganti.</translation>
    </message>
    <message>
        <source>the run of %1</source>
        <translation>konversi pada %1</translation>
    </message>
    <message>
        <source>%1 runs since %2</source>
        <translation>%1 konversi sejak %2</translation>
    </message>
    <message>
        <source>Put back the originals of %1 in %2?</source>
        <translation>Pulihkan file asli dari %1 di %2?</translation>
    </message>
    <message>
        <source>%1 files the runs changed get their originals from %2 back; log.txt goes if a run made it. A file changed since the runs is left as it is.</source>
        <translation>%1 file yang diubah konversi mendapatkan kembali file aslinya dari %2; log.txt dihapus jika dibuat oleh sebuah konversi. File yang diubah sejak konversi dibiarkan apa adanya.</translation>
    </message>
    <message>
        <source>The originals were put back in %1.</source>
        <translation>File asli telah dipulihkan di %1.</translation>
    </message>
    <message>
        <source>The originals were put back in %1, but for files changed since the run, which were left as they are:
</source>
        <translation>File asli telah dipulihkan di %1, kecuali file yang diubah sejak konversi, yang dibiarkan apa adanya:
</translation>
    </message>
    <message>
        <source>
The file system did not take the recorded permissions or times of:
</source>
        <translation>
Sistem file tidak menerima izin atau waktu yang tercatat untuk:
</translation>
    </message>
    <message>
        <source>Putting back stopped after %1 of %2 files.</source>
        <translation>Pemulihan berhenti setelah %1 dari %2 file.</translation>
    </message>
    <message>
        <source>Put back again for the rest; </source>
        <translation>Pulihkan lagi untuk sisanya; </translation>
    </message>
    <message>
        <source>Putting back stopped at a file:
</source>
        <translation>Pemulihan berhenti pada sebuah file:
</translation>
    </message>
    <message>
        <source>The files before it are put back. Mend it and put back again; </source>
        <translation>File sebelumnya sudah dipulihkan. Perbaiki file itu lalu pulihkan lagi; </translation>
    </message>
</context>
</TS>
