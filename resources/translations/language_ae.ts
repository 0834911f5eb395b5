<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>اسم الملف</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>نوع المستند</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>حجم الملف</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>تاريخ الإنشاء</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>تاريخ التعديل</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>حجم الصورة</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>الشركة المصنعة</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>الطراز</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>زمن التعريض</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>رقم البؤرة</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>الفلاش</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>البعد البؤري</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>معاينة</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>المدرج التكراري</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>الخصائص</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>رسوم متحركة</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>المدرج التكراري</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>ملف</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>فتح</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>حفظ باسم...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>إنهاء</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>تحرير</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>عرض</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>الحجم الفعلي</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>ملاءمة للنافذة</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>تكبير</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>تصغير</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>قبل / بعد</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>مساعدة</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>المساعدة عبر الإنترنت</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>الأسئلة الشائعة عن المنتج</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>الاتصال بخدمة العملاء</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>حول</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>اللغة</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>تم تغيير اللغة بنجاح، يرجى إعادة تشغيل التطبيق.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>إضافة</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>إزالة</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>تقليل التشويش دفعةً واحدة</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>الصور المصغرة</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>حفظ باسم</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>العودة إلى الأصل</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>عرض الأصل</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>تدوير لليسار</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>تدوير لليمين</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>صورة/صور</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>بكسل</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>ستفقد التغييرات إذا لم تحفظها.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>تعذّر فتح الملف الحالي. إما أنه تالف أو غير مدعوم.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>هذه الصورة أكبر من أن يتم تحريرها على هذا الكمبيوتر.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>تعذّر حفظ اللغة. تحقّق من إمكانية الكتابة في مجلد الإعدادات.</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>الأصل</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>استعادة الإضاءة المنخفضة</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>تقليل التشويش</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>إزالة الضباب</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>يعتمد أداء الاستدلال بالذكاء الاصطناعي على العتاد والذاكرة لديك، وقد يستغرق وقتًا أطول للصور الكبيرة. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>تنقيح بالذكاء الاصطناعي</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>التباين</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>التعريض</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>الحدة</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>التمويه</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>درجة الحرارة</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>الصبغة</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>الإضاءات</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>الظلال</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>التشبع</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>الحيوية</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>التحسين</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>أحمر</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>أخضر</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>أزرق</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>التعتيم</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>التظليل الجانبي</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>ضبط الألوان</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>الإضاءة</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>التلون</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>تقليل التشويش</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>المقدار</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>إزالة الضباب</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>تقليل التشويش دفعةً واحدة</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>الإضاءة</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>التلون</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>بدء</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>إلغاء</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>لا يمكن كتابة الصور في هذا المجلد. اختر مجلدًا آخر.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>جارٍ المعالجة...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>اكتملت المعالجة. نجح %1، وفشل %2.</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>الأصل</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>كلاسيكي</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>بورتريه</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>ملاحظة: وضع البورتريه مناسب فقط للصور النصفية أو صور السيلفي.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>تحويل إلى رسوم كرتونية بالذكاء الاصطناعي</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>حر</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>مربع</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>التحديد</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>العرض:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>الارتفاع:</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>س:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>ص:</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>النسبة</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>اقتصاص</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>تعذّر تطبيق التعديل على هذه الصورة.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>نموذج هذه الأداة غير مثبّت.</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>الأصل</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>لومو</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>زاهٍ</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>ضوء ناعم</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>ضوء داكن</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>طبيعة فائقة</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>هادئ</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>مخدّر الألوان</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>صورة قديمة</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>زجاج مصنفر</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>رسم زيتي</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>تراكب الألوان</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>أبيض وأسود فائق</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>رسم بالقلم الرصاص</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>المرشحات</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>كلاسيكي</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>فيلم أبيض وأسود</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>تنعيم البشرة</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>تفتيح البشرة</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>إزالة اللمعان</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>إزالة الهالات السوداء</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>إزالة العيوب</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>تنقية الوجه</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>تعذر التعرف على الوجه، فهو إما محجوب أو صغير جدًا.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>نوع القناع</translation>
    </message>
    <message>
        <source>None</source>
        <translation>بلا</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>فسيفساء</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>التمويه</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>الشدة</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>منخفضة</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>متوسطة</translation>
    </message>
    <message>
        <source>High</source>
        <translation>عالية</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>الشكل</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>مربع بزوايا مستديرة</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>قطع ناقص</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>انقر نقرًا مزدوجًا على مستطيل الوجه للتبديل إلى وجه آخر.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>فسيفساء الوجه</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>تعذر التعرف على الوجه، فهو إما محجوب أو صغير جدًا.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>عدم الإظهار مرة أخرى</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>إغلاق</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>الإصدار %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>تعذّر حفظ إعداداتك.</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>الأصل</translation>
    </message>
    <message>
        <source>Van Gogh</source>
        <translation>فان غوخ</translation>
    </message>
    <message>
        <source>Monet</source>
        <translation>مونيه</translation>
    </message>
    <message>
        <source>Cezanne</source>
        <translation>سيزان</translation>
    </message>
    <message>
        <source>Ukiyoe</source>
        <translation>أوكيو-إه</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>حلوى</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>فسيفساء</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>التنقيطية</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>ضوء النيون</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>ليلة النجوم</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>أوديني</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>نقل النمط بالذكاء الاصطناعي</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>ضبط</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>تنقية الوجه</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>فسيفساء الوجه</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>المرشحات</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>نقل النمط بالذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>اقتصاص</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>تنقيح بالذكاء الاصطناعي</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>تحويل إلى رسوم كرتونية بالذكاء الاصطناعي</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>استيراد</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>أو</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>اسحب صورك إلى هنا</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>خطأ غير معروف</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>فتح ملف</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>اختيار مجلد</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>حفظ الملف</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>حفظ الملف</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>تعذّرت كتابة %1: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>استعادة</translation>
    </message>
</context>
</TS>
