<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>ドキュメントの種類</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>ファイルサイズ</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>作成日時</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>更新日時</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>画像サイズ</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>メーカー</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>モデル</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>露出時間</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>F値</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>フラッシュ</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>焦点距離</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>ヒストグラム</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>アニメーション</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>ヒストグラム</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>開く</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>名前を付けて保存...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>実際のサイズ</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>ウィンドウに合わせる</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>縮小</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>補正前 / 補正後</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>ヘルプ</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>オンラインヘルプ</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>製品に関するよくある質問</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>カスタマーサービスへのお問い合わせ</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>言語を切り替えました。アプリケーションを再起動してください。</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>一括ノイズ除去</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>サムネイル</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>名前を付けて保存</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>元の画像を表示</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>左に回転</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>右に回転</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>枚の写真</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>ピクセル</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>保存しないと変更内容は失われます。</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>このファイルを開けません。破損しているか、サポートされていない形式です。</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>この写真は大きすぎるため、このコンピュータでは編集できません。</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>言語を保存できませんでした。設定フォルダーに書き込めるか確認してください。</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>オリジナル</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>低照度補正</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>ノイズ軽減</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>かすみの除去</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>AI 処理の速度はお使いのハードウェアとメモリによって異なり、大きな画像では時間がかかることがあります。 </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI レタッチ</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>コントラスト</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>露光量</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>シャープネス</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>ぼかし</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>色温度</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>色かぶり補正</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>ハイライト</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>シャドウ</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>彩度</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>自然な彩度</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>補正</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>レッド</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>グリーン</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>ブルー</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>不透明度</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>周辺減光</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>カラー調整</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>輝度</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>色度</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>ノイズ軽減</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>適用量</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>かすみの除去</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>一括ノイズ除去</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>輝度</translation>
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
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>このフォルダーには写真を書き込めません。別のフォルダーを選んでください。</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>処理中...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>処理が完了しました。成功 %1 件、失敗 %2 件。</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>オリジナル</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>クラシック</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>ポートレート</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>注意：ポートレートモードはバストアップや自撮り写真にのみ適しています。</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI アニメ化</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>フリー</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>正方形</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>選択範囲</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>幅:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>高さ:</translation>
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
        <translation>比率</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>切り抜き</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>この写真に編集を適用できませんでした。</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>このツールのモデルはインストールされていません。</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>オリジナル</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>ロモ</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>ビビッド</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>ソフトライト</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>ダークライト</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>スーパーネイチャー</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>クール</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>サイケデリック</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>古い写真</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>すりガラス</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>絵画調</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>カラー重ね合わせ</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>スーパーモノクロ</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>鉛筆スケッチ</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>フィルター</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>クラシック</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>白黒フィルム</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>肌をなめらかに</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>美白</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>テカリ除去</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>クマ除去</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>シミ・ニキビ除去</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>顔の補正</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>顔を認識できませんでした。隠れているか、小さすぎます。</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>マスクの種類</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>モザイク</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>ぼかし</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>強さ</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>弱</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>High</source>
        <translation>強</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>形</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>角丸四角形</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>楕円</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>顔の枠をダブルクリックすると、顔を切り替えます。</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>顔のモザイク</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>顔を認識できませんでした。隠れているか、小さすぎます。</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>今後表示しない</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>バージョン %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>設定を保存できませんでした。</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>オリジナル</translation>
    </message>
    <message>
        <source>Van Gogh</source>
        <translation>ゴッホ</translation>
    </message>
    <message>
        <source>Monet</source>
        <translation>モネ</translation>
    </message>
    <message>
        <source>Cezanne</source>
        <translation>セザンヌ</translation>
    </message>
    <message>
        <source>Ukiyoe</source>
        <translation>浮世絵</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>キャンディ</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>モザイク</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>点描</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>ネオンライト</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>星月夜</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>ウディネ</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI スタイル変換</translation>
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
        <translation>顔の補正</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>顔のモザイク</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>フィルター</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI スタイル変換</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>切り抜き</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI レタッチ</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI アニメ化</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>読み込む</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>または</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>ここに写真をドラッグ</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>不明なエラー</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>ファイルを開く</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>フォルダーを選択</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>ファイルを保存</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>ファイルを保存</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 を書き込めません: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>リセット</translation>
    </message>
</context>
</TS>
