<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Dokumenttyp</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>Erstellt</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Bildgröße</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Hersteller</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Belichtungszeit</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Blendenzahl</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Blitz</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Brennweite</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogramm</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animation</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>Histogramm</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Speichern unter...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Originalgröße</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Einpassen</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Vergrößern</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Verkleinern</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>Vorher / Nachher</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Online-Hilfe</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Häufige Fragen</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Kundendienst kontaktieren</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>Die Sprache wurde umgestellt. Bitte starten Sie die Anwendung neu.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Stapel-Rauschreduzierung</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Miniaturen</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speichern unter</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Original wiederherstellen</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Original anzeigen</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Nach links drehen</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Nach rechts drehen</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>Foto(s)</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Ihre Änderungen gehen verloren, wenn Sie sie nicht speichern.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Die Datei kann nicht geöffnet werden. Sie ist beschädigt oder wird nicht unterstützt.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Dieses Foto ist zu groß, um auf diesem Computer bearbeitet zu werden.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>Die Sprache konnte nicht gespeichert werden. Prüfen Sie, ob in den Einstellungsordner geschrieben werden kann.</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>Schwachlicht-Wiederherstellung</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Rauschreduzierung</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Dunst entfernen</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>Die Leistung der KI-Berechnung hängt von Ihrer Hardware und Ihrem Arbeitsspeicher ab; bei großen Bildern kann es länger dauern. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>KI-Retusche</translation>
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
        <translation>Belichtung</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Schärfe</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Farbtemperatur</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Farbton</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Lichter</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Tiefen</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Sättigung</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Dynamik</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>Verbesserung</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Deckkraft</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Vignettierung</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Farbanpassung</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminanz</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Chrominanz</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Rauschreduzierung</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Dunst entfernen</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Stapel-Rauschreduzierung</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>Luminanz</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Chrominanz</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>In diesen Ordner können keine Fotos geschrieben werden. Wählen Sie einen anderen.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>Verarbeitung läuft...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>Verarbeitung abgeschlossen. %1 erfolgreich, %2 fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klassisch</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Porträt</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Hinweis: Der Porträtmodus eignet sich nur für Brustbilder oder Selfies.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>KI-Cartoon</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>Frei</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Quadrat</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Auswahl</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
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
        <translation>Seitenverhältnis</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschneiden</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>Die Bearbeitung konnte nicht auf dieses Foto angewendet werden.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Das Modell dieses Werkzeugs ist nicht installiert.</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>Lomo</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>Lebendig</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Weiches Licht</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>Dunkles Licht</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>Supernatur</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>Kühl</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psychedelisch</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Altes Foto</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Milchglas</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Malerisch</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Farbüberlagerung</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Super S/W</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Bleistiftskizze</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klassisch</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>Schwarzweißfilm</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Haut glätten</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Haut aufhellen</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Glanz entfernen</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Augenringe entfernen</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Hautunreinheiten entfernen</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Gesicht glätten</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Kein Gesicht erkannt. Es ist verdeckt oder zu klein.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>Maskenart</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaik</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Weichzeichnen</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Stärke</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Gering</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Abgerundetes Rechteck</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Doppelklicken Sie auf ein Gesichtsrechteck, um das Gesicht zu wechseln.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Gesichtsmosaik</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Kein Gesicht erkannt. Es ist verdeckt oder zu klein.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>Ihre Einstellungen konnten nicht gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>Original</translation>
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
        <translation>Bonbon</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaik</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>Pointillismus</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>Neonlicht</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>Sternennacht</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Udine</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>KI-Stilübertragung</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Anpassen</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Gesicht glätten</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Gesichtsmosaik</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>KI-Stilübertragung</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Zuschneiden</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>KI-Retusche</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>KI-Cartoon</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Oder</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Ziehen Sie Ihre Fotos hierher</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Datei öffnen</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Ordner auswählen</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Datei speichern</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 kann nicht geschrieben werden: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Zurücksetzen</translation>
    </message>
</context>
</TS>
