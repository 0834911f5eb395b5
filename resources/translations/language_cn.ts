<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>檔案名稱</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>文件類型</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>檔案大小</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>建立日期</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>影像大小</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>製造商</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>型號</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>曝光時間</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>光圈值</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>閃光燈</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>焦距</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>預覽</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>色階分佈圖</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>內容</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>動畫</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>色階分佈圖</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>檔案</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>開啟</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>另存新檔...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編輯</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>檢視</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>實際大小</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>符合視窗</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>前 / 後</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>說明</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>線上說明</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>產品常見問題</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>聯絡客服</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>關於</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>語言</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>語言已成功切換，請重新啟動應用程式。</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>加入</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>移除</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>批次降噪</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>縮圖</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>另存新檔</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>還原為原圖</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>檢視原圖</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>向左旋轉</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>向右旋轉</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>張相片</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>像素</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>若不儲存，所做的變更將會遺失。</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>無法開啟目前的檔案。檔案可能已損毀或不受支援。</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>這張相片太大，無法在這台電腦上編輯。</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>無法儲存語言。請確認設定資料夾可以寫入。</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>原始</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>低光源修復</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>降低雜訊</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>除霧</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>AI 推論的效能取決於您的硬體與記憶體，大尺寸影像可能需要較長時間。 </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI 修飾</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>對比</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>曝光</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>銳利度</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>模糊</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>色溫</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>色調</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>亮部</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>陰影</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>飽和度</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>自然飽和度</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>增強</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>紅色</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>綠色</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>藍色</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>不透明度</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>暈影</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>色彩調整</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>明度</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>色度</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>降低雜訊</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>強度</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>除霧</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>批次降噪</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>明度</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>色度</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>無法將相片寫入此資料夾。請選擇其他資料夾。</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>處理中...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>處理完成。%1 個成功，%2 個失敗。</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>原始</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>經典</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>人像</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>注意：人像模式僅適用於半身像或自拍照。</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI 卡通化</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>自由</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>正方形</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>選取範圍</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>寬度:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>高度:</translation>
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
        <translation>比例</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>裁切</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>無法將此編輯套用到這張相片。</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>此工具的模型尚未安裝。</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>原始</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>LOMO</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>鮮豔</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>柔光</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>暗光</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>超自然</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>冷調</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>迷幻</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>老照片</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>毛玻璃</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>油畫</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>色彩疊加</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>超級黑白</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>鉛筆素描</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>濾鏡</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>經典</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>黑白底片</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>柔膚</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>美白</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>去除油光</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>去除黑眼圈</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>去除瑕疵</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>臉部美化</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>無法辨識臉部，臉部可能被遮住或太小。</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>遮罩模式</translation>
    </message>
    <message>
        <source>None</source>
        <translation>無</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>馬賽克</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>模糊</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>強度</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>形狀</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>圓角矩形</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>橢圓</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>按兩下臉部框即可切換臉部。</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>臉部馬賽克</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>無法辨識臉部，臉部可能被遮住或太小。</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>不再顯示</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>關閉</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>無法儲存您的設定。</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>原始</translation>
    </message>
    <message>
        <source>Van Gogh</source>
        <translation>梵谷</translation>
    </message>
    <message>
        <source>Monet</source>
        <translation>莫內</translation>
    </message>
    <message>
        <source>Cezanne</source>
        <translation>塞尚</translation>
    </message>
    <message>
        <source>Ukiyoe</source>
        <translation>浮世繪</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>糖果</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>馬賽克</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>點描</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>霓虹燈</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>星夜</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>烏迪內</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI 風格轉換</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>調整</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>臉部美化</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>臉部馬賽克</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>濾鏡</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI 風格轉換</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>裁切</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI 修飾</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI 卡通化</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>匯入</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>或</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>將相片拖曳到這裡</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>未知的錯誤</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>開啟檔案</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>選取資料夾</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>儲存檔案</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>儲存檔案</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>無法寫入 %1：%2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>還原</translation>
    </message>
</context>
</TS>
