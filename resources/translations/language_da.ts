<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>Filnavn</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Dokumenttype</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Filstørrelse</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>Oprettet</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Ændret</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Billedstørrelse</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Producent</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Eksponeringstid</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Blændetal</translation>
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
        <translation>Brændvidde</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Eksempel</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Egenskaber</translation>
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
        <translation>Histogram</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>Filer</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Åbn</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Gem som...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Afslut</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Rediger</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Vis</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Faktisk størrelse</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Tilpas til vindue</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zoom ind</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zoom ud</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>Før / efter</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hjælp</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Onlinehjælp</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Ofte stillede spørgsmål</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Kontakt kundeservice</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Om</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprog</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>Sproget er skiftet. Genstart programmet.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Tilføj</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Fjern</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Støjreduktion for flere</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Miniaturer</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Gem som</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Gendan original</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Vis original</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Rotér til venstre</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Rotér til højre</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>foto(s)</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Dine ændringer går tabt, hvis du ikke gemmer dem.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Den aktuelle fil kan ikke åbnes. Den er enten beskadiget eller understøttes ikke.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Dette foto er for stort til at blive redigeret på denne computer.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>Sproget kunne ikke gemmes. Kontrollér, at der kan skrives i mappen med indstillinger.</translation>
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
        <translation>Gendannelse af svagt lys</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Støjreduktion</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Fjernelse af dis</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>AI-beregningens ydeevne afhænger af din hardware og hukommelse, og det kan tage længere tid for store billeder. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI-retouchering</translation>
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
        <translation>Eksponering</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Skarphed</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Sløring</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Farvetone</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Højlys</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Skygger</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Mætning</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Livlighed</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>Forbedring</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rød</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grøn</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blå</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Opacitet</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Vignettering</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Farvejustering</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminans</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Krominans</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Støjreduktion</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Mængde</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Fjernelse af dis</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Støjreduktion for flere</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>Luminans</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Krominans</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuller</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>Billederne kan ikke skrives til denne mappe. Vælg en anden.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>Behandler...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>Behandlingen er færdig. %1 lykkedes, %2 mislykkedes.</translation>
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
        <translation>Klassisk</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Portræt</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Bemærk: Portrættilstand egner sig kun til brystbilleder eller selfies.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI-tegneserie</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>Fri</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Kvadrat</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Markering</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Bredde:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Højde:</translation>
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
        <translation>Forhold</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beskær</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>Redigeringen kunne ikke anvendes på dette foto.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Værktøjets model er ikke installeret.</translation>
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
        <translation>Livlig</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Blødt lys</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>Mørkt lys</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>Supernatur</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>Kølig</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psykedelisk</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Gammelt foto</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Frostet glas</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Maleri</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Farveoverlejring</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Super S/H</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Blyantskitse</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klassisk</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>Sort-hvid-film</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Blødgør hud</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Lysn hud</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Fjern glans</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Fjern mørke rande</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Fjern urenheder</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Ansigtsrens</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Intet ansigt genkendt: det er skjult eller for lille.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>Masketype</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Ingen</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaik</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Sløring</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Styrke</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Lav</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mellem</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Høj</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Afrundet rektangel</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Dobbeltklik på et ansigts rektangel for at skifte ansigt.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Ansigtsmosaik</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Intet ansigt genkendt: det er skjult eller for lille.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Vis ikke igen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Luk</translation>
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
        <translation>Dine indstillinger kunne ikke gemmes.</translation>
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
        <translation>Slik</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaik</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>Pointillisme</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>Neonlys</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>Stjernenat</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Udine</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI-stiloverførsel</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Justér</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Ansigtsrens</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Ansigtsmosaik</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI-stiloverførsel</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beskær</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI-retouchering</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI-tegneserie</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>Importér</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Eller</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Træk dine fotos hertil</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Ukendt fejl</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Åbn fil</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Vælg mappe</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Gem fil</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Gem fil</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Kan ikke skrive %1: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Gendan</translation>
    </message>
</context>
</TS>
