<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>Dosya adı</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Belge türü</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dosya boyutu</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>Oluşturulma</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Değiştirilme</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Görüntü boyutu</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Üretici</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Pozlama süresi</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Diyafram</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flaş</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Odak uzaklığı</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Önizleme</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Özellikler</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animasyon</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>Dosya</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Aç</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Farklı Kaydet...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Çıkış</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Düzenle</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Görünüm</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Gerçek Boyut</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Pencereye Sığdır</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Yakınlaştır</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Uzaklaştır</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>Önce / Sonra</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Yardım</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Çevrimiçi Yardım</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Sık Sorulan Sorular</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Müşteri Hizmetlerine Başvurun</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Hakkında</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Dil</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>Dil başarıyla değiştirildi, lütfen uygulamayı yeniden başlatın.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ekle</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Kaldır</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Toplu Gürültü Azaltma</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Küçük Resimler</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Farklı Kaydet</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Orijinale Dön</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Orijinali Göster</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Sola Döndür</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Sağa Döndür</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>fotoğraf</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>piksel</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Kaydetmezseniz değişiklikleriniz kaybolacak.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Geçerli dosya açılamıyor. Dosya hasarlı veya desteklenmiyor.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Bu fotoğraf bu bilgisayarda düzenlenemeyecek kadar büyük.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>Dil kaydedilemedi. Ayarlar klasörüne yazılabildiğinden emin olun.</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>Orijinal</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>Düşük ışık kurtarma</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Gürültü azaltma</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Pus giderme</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>Yapay zekâ işleminin performansı donanımınıza ve belleğinize bağlıdır; büyük görüntülerde daha uzun sürebilir. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>Yapay Zekâ Rötuş</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Pozlama</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Keskinlik</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Bulanıklık</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Sıcaklık</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Renk tonu</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Açık tonlar</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Gölgeler</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Doygunluk</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Canlılık</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>İyileştirme</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Kırmızı</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Yeşil</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Mavi</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Opaklık</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Vinyet</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Renk ayarı</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Parlaklık</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Renk</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Gürültü azaltma</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Miktar</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Pus giderme</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Toplu Gürültü Azaltma</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>Parlaklık</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Renk</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>Başlat</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>Fotoğraflar bu klasöre yazılamıyor. Başka bir klasör seçin.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>İşleniyor...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>İşlem tamamlandı. %1 başarılı, %2 başarısız.</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>Orijinal</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klasik</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Portre</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Not: Portre modu yalnızca göğüs çekimleri veya özçekimler için uygundur.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>Yapay Zekâ Karikatür</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>Serbest</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Kare</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Seçim</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Genişlik:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Yükseklik:</translation>
    </message>
    <message>
        <source>X:</source>
        <translation>X:</translation>
    </message>
    <message>
        <source>Y:</source>
        <translation>Y:</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>Oran</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Kırp</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>Düzenleme bu fotoğrafa uygulanamadı.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Bu aracın modeli yüklü değil.</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>Orijinal</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>Lomo</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>Canlı</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Yumuşak ışık</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>Karanlık ışık</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>Süper doğa</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>Serin</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psikedelik</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Eski fotoğraf</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Buzlu cam</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Resimsel</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Renk bindirme</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Süper S/B</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Karakalem eskiz</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filtreler</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klasik</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>Siyah beyaz film</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Cildi yumuşat</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Cildi aydınlat</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Parlamayı gider</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Göz altı halkalarını gider</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Lekeleri gider</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Yüz temizleme</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Yüz tanınamadı: yüz kapalı ya da çok küçük.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>Maske türü</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Yok</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mozaik</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Bulanıklık</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Güç</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Düşük</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Orta</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Yüksek</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Şekil</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Yuvarlatılmış kutu</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Elips</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Yüz değiştirmek için bir yüz dikdörtgenine çift tıklayın.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Yüz mozaiği</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Yüz tanınamadı: yüz kapalı ya da çok küçük.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Bir daha gösterme</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Kapat</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>Sürüm %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>Ayarlarınız kaydedilemedi.</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>Orijinal</translation>
    </message>
    <message>
        <source>Van Gogh</source>
        <translation>Van Gogh</translation>
    </message>
    <message>
        <source>Monet</source>
        <translation>Monet</translation>
    </message>
    <message>
        <source>Cezanne</source>
        <translation>Cézanne</translation>
    </message>
    <message>
        <source>Ukiyoe</source>
        <translation>Ukiyo-e</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>Şeker</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mozaik</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>Noktacılık</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>Neon ışığı</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>Yıldızlı Gece</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Udine</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>Yapay Zekâ Stil Aktarımı</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Ayarla</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Yüz temizleme</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Yüz mozaiği</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filtreler</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>Yapay Zekâ Stil Aktarımı</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Kırp</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>Yapay Zekâ Rötuş</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>Yapay Zekâ Karikatür</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>İçe Aktar</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Veya</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Fotoğraflarınızı buraya sürükleyin</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Bilinmeyen hata</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Dosya Aç</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Klasör Seç</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Dosyayı Kaydet</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Dosyayı Kaydet</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 yazılamıyor: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Sıfırla</translation>
    </message>
</context>
</TS>
