<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar">
<context>
    <name>Dialogs</name>
    <message>
        <source>Open &amp;log.txt</source>
        <translation>فتح &amp;log.txt</translation>
    </message>
    <message>
        <source>Show the &amp;Folder</source>
        <translation>إظهار ال&amp;مجلد</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Converting %1 of %2
%3</source>
        <translation>تحويل %1 من %2
%3</translation>
    </message>
    <message>
        <source>Set &amp;model = 0</source>
        <translation>تعيين &amp;model = 0</translation>
    </message>
    <message>
        <source>&amp;Select an uni Folder</source>
        <translation>&amp;اختيار مجلد uni</translation>
    </message>
    <message>
        <source>&amp;Convert Kits</source>
        <translation>&amp;تحويل الأطقم</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;خروج</translation>
    </message>
    <message>
        <source>&amp;Keep the originals</source>
        <translation>الاحتفاظ &amp;بالنسخ الأصلية</translation>
    </message>
    <message>
        <source>Before converting, copy every file the run changes into a folder beside the uni folder</source>
        <translation>قبل التحويل، يُنسخ كل ملف يغيّره التحويل إلى مجلد بجانب مجلد uni</translation>
    </message>
    <message>
        <source>&amp;Put Back...</source>
        <translation>ا&amp;ستعادة...</translation>
    </message>
    <message>
        <source>Put back the originals that a run kept</source>
        <translation>استعادة النسخ الأصلية التي احتفظ بها تحويل سابق</translation>
    </message>
    <message>
        <source>Put Back from a Folder of Originals...</source>
        <translation>استعادة من مجلد نسخ أصلية...</translation>
    </message>
    <message>
        <source>Please select your uni</source>
        <translation>يرجى اختيار مجلد uni الخاص بك</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a folder.</source>
        <translation>«%1» ليس مجلدًا.</translation>
    </message>
    <message>
        <source>Give Varnick one uni folder, not %1 items.</source>
        <translation>أعطِ Varnick مجلد uni واحدًا فقط، لا %1 من العناصر.</translation>
    </message>
    <message>
        <source>Choose the uni folder with &quot;Select an uni Folder&quot;.</source>
        <translation>اختر مجلد uni بزر «اختيار مجلد uni».</translation>
    </message>
    <message>
        <source>

Choose a uni folder whose parent folder can take a new folder, or untick &quot;Keep the originals&quot;.</source>
        <translation>

اختر مجلد uni يقبل المجلد الذي يحويه مجلدًا جديدًا، أو ألغِ تحديد «الاحتفاظ بالنسخ الأصلية».</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>Looking for kits...
</source>
        <translation>جارٍ البحث عن الأطقم...
</translation>
    </message>
    <message>
        <source>Cancelling after the files in hand...
</source>
        <translation>جارٍ الإلغاء بعد الملفات قيد المعالجة...
</translation>
    </message>
    <message>
        <source>Please select a folder of originals</source>
        <translation>يرجى اختيار مجلد نسخ أصلية</translation>
    </message>
    <message>
        <source>Putting back the originals...
</source>
        <translation>جارٍ استعادة النسخ الأصلية...
</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>Please select your uni folder!</source>
        <translation>يرجى اختيار مجلد uni الخاص بك!</translation>
    </message>
    <message>
        <source>Template not found!</source>
        <translation>لم يُعثر على القالب!</translation>
    </message>
    <message>
        <source>All of your kits were converted please check log.txt for more info</source>
        <translation>تم تحويل جميع أطقمك، راجع log.txt لمزيد من المعلومات</translation>
    </message>
    <message>
        <source>The originals cannot be kept: no kit was touched.</source>
        <translation>تعذّر الاحتفاظ بالنسخ الأصلية: لم يُمَسّ أي طقم.</translation>
    </message>
    <message>
        <source>Put Back Everything Since the First Kept Run</source>
        <translation>استعادة كل شيء منذ أول تحويل محفوظ</translation>
    </message>
    <message>
        <source>the files put back already are then found as before.</source>
        <translation>وتبقى الملفات المستعادة من قبل كما هي.</translation>
    </message>
</context>
<context>
    <name>PreviewWindow</name>
    <message>
        <source>Preview...</source>
        <translation>معاينة...</translation>
    </message>
    <message>
        <source>Preview of %1</source>
        <translation>معاينة %1</translation>
    </message>
    <message>
        <source>The kit as it is</source>
        <translation>الطقم كما هو</translation>
    </message>
    <message>
        <source>The sheet a run would write</source>
        <translation>الورقة التي سيكتبها التحويل</translation>
    </message>
    <message>
        <source>Looking for kits...</source>
        <translation>جارٍ البحث عن الأطقم...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>إ&amp;غلاق</translation>
    </message>
    <message>
        <source>Pick a file in the list.</source>
        <translation>اختر ملفًا من القائمة.</translation>
    </message>
    <message>
        <source>Looking at the files: %1 of %2</source>
        <translation>فحص الملفات: %1 من %2</translation>
    </message>
    <message>
        <source>A run would convert %1 kits, log %2 in log.txt and rewrite %3 text files.</source>
        <translation>سيحوّل التحويل %1 من الأطقم، ويسجّل %2 في log.txt، ويعيد كتابة %3 من الملفات النصية.</translation>
    </message>
    <message>
        <source>A run would stop at %1.</source>
        <translation>سيتوقف التحويل عند %1.</translation>
    </message>
    <message>
        <source>A folder of originals kept by Varnick: a run passes it by.</source>
        <translation>مجلد أصول يحتفظ به Varnick: يتخطاه التحويل.</translation>
    </message>
    <message>
        <source>A kit text file: a run rewrites its model lines.</source>
        <translation>ملف نصي للطقم: يعيد التحويل كتابة أسطر model فيه.</translation>
    </message>
    <message>
        <source>Reading the kit...</source>
        <translation>جارٍ قراءة الطقم...</translation>
    </message>
    <message>
        <source>Making the sheet...</source>
        <translation>جارٍ إنشاء الورقة...</translation>
    </message>
    <message>
        <source>No picture: %1</source>
        <translation>لا صورة: %1</translation>
    </message>
    <message>
        <source>A run would stop at this file: %1</source>
        <translation>سيتوقف التحويل عند هذا الملف: %1</translation>
    </message>
    <message>
        <source>A run writes no sheet for this file and leaves it as it is.</source>
        <translation>لا يكتب التحويل ورقة لهذا الملف ويتركه كما هو.</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <extracomment>&quot;LTR&quot; for a language written left to right, &quot;RTL&quot; for one written right to left</extracomment>
        <translation>RTL</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>حسنًا</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;نعم</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;لا</translation>
    </message>
</context>
<context>
    <name>WindowTexts</name>
    <message>
        <source>

The originals of the files it changed are kept in %1; &quot;Put Back...&quot; puts them back.</source>
        <translation>

النسخ الأصلية للملفات التي غيّرها محفوظة في %1؛ ويعيدها زر «استعادة...».</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>و%1 غيرها</translation>
    </message>
    <message>
        <source>
The originals are kept beside the uni folder, in </source>
        <translation>
النسخ الأصلية محفوظة بجانب مجلد uni، في </translation>
    </message>
    <message>
        <source>Conversion cancelled while looking for kits: no file was changed.</source>
        <translation>أُلغي التحويل أثناء البحث عن الأطقم: لم يتغير أي ملف.</translation>
    </message>
    <message>
        <source>Conversion cancelled after %1 of %2 files.</source>
        <translation>أُلغي التحويل بعد %1 من أصل %2 من الملفات.</translation>
    </message>
    <message>
        <source>The conversion stopped at a file:
</source>
        <translation>توقف التحويل عند ملف:
</translation>
    </message>
    <message>
        <source>&apos;%1&apos; holds no originals kept by Varnick: nothing was put back.</source>
        <translation>لا يحوي «%1» نسخًا أصلية احتفظ بها Varnick: لم يُستعد شيء.</translation>
    </message>
    <message>
        <source>Nothing was put back.</source>
        <translation>لم يُستعد شيء.</translation>
    </message>
    <message>
        <source>Varnick %1.

Put %2 in the folder Varnick was started from, or beside the program.</source>
        <translation>Varnick %1.

ضع %2 في المجلد الذي شُغّل منه Varnick، أو بجانب البرنامج.</translation>
    </message>
    <message>
        <source>No run over &apos;%1&apos; kept its originals: there is nothing to put back.</source>
        <translation>لم يحتفظ أي تحويل على «%1» بنسخه الأصلية: لا يوجد ما يُستعاد.</translation>
    </message>
    <message>
        <source>Runs with &quot;Keep the originals&quot; ticked keep them in a folder beside the uni folder. For originals kept elsewhere, choose &quot;Put Back from a Folder of Originals...&quot;.</source>
        <translation>التحويلات التي حُدِّد فيها «الاحتفاظ بالنسخ الأصلية» تحفظها في مجلد بجانب مجلد uni. وللنسخ الأصلية المحفوظة في مكان آخر، اختر «استعادة من مجلد نسخ أصلية...».</translation>
    </message>
    <message>
        <source>The uni folder of these runs, %1, is not there. Put them back into the folder shown, %2?</source>
        <translation>مجلد uni لهذه التحويلات، %1، غير موجود. هل تستعيدها إلى المجلد المعروض، %2؟</translation>
    </message>
    <message>
        <source>Choose Yes if it is the same folder, moved or renamed: only files that hold what a run wrote are replaced.</source>
        <translation>اختر «نعم» إن كان المجلد نفسه بعد نقله أو تغيير اسمه: لا تُستبدل إلا الملفات التي تحوي ما كتبه تحويل.</translation>
    </message>
    <message>
        <source>the run of %1</source>
        <translation>تحويل %1</translation>
    </message>
    <message>
        <source>%1 runs since %2</source>
        <translation>%1 من التحويلات منذ %2</translation>
    </message>
    <message>
        <source>Put back the originals of %1 in %2?</source>
        <translation>هل تستعيد النسخ الأصلية لـ%1 في %2؟</translation>
    </message>
    <message>
        <source>%1 files the runs changed get their originals from %2 back; log.txt goes if a run made it. A file changed since the runs is left as it is.</source>
        <translation>تستعيد %1 من الملفات التي غيّرتها التحويلات نسخها الأصلية من %2؛ ويُحذف log.txt إن كان تحويل قد أنشأه. أما الملف الذي تغيّر بعد التحويلات فيُترك كما هو.</translation>
    </message>
    <message>
        <source>The originals were put back in %1.</source>
        <translation>استُعيدت النسخ الأصلية في %1.</translation>
    </message>
    <message>
        <source>The originals were put back in %1, but for files changed since the run, which were left as they are:
</source>
        <translation>استُعيدت النسخ الأصلية في %1، عدا الملفات التي تغيّرت بعد التحويل، فقد تُركت كما هي:
</translation>
    </message>
    <message>
        <source>
The file system did not take the recorded permissions or times of:
</source>
        <translation>
لم يقبل نظام الملفات الأذونات أو الأوقات المسجّلة لـ:
</translation>
    </message>
    <message>
        <source>Putting back stopped after %1 of %2 files.</source>
        <translation>توقفت الاستعادة بعد %1 من أصل %2 من الملفات.</translation>
    </message>
    <message>
        <source>Put back again for the rest; </source>
        <translation>أعد الاستعادة لبقية الملفات؛ </translation>
    </message>
    <message>
        <source>Putting back stopped at a file:
</source>
        <translation>توقفت الاستعادة عند ملف:
</translation>
    </message>
    <message>
        <source>The files before it are put back. Mend it and put back again; </source>
        <translation>الملفات التي قبله مستعادة. أصلحه ثم أعد الاستعادة؛ </translation>
    </message>
</context>
</TS>
