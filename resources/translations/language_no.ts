<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb" sourcelanguage="en">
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
        <translation>Opprettet</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Endret</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Bildestørrelse</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Produsent</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Eksponeringstid</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Blendertall</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Blits</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Brennvidde</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Forhåndsvisning</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Egenskaper</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animasjon</translation>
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
        <translation>Fil</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Åpne</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Lagre som...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Avslutt</translation>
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
        <translation>Tilpass til vindu</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Zoom inn</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Zoom ut</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>Før / etter</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Hjelp</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Hjelp på nett</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Ofte stilte spørsmål</translation>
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
        <translation>Språk</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>Språket er byttet. Start programmet på nytt.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Legg til</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Fjern</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Støyreduksjon for flere</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Miniatyrbilder</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Lagre som</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Tilbakestill til original</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Vis original</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Roter mot venstre</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Roter mot høyre</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>bilde(r)</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Endringene går tapt hvis du ikke lagrer dem.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Filen kan ikke åpnes. Den er skadet eller støttes ikke.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Dette bildet er for stort til å redigeres på denne datamaskinen.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>Språket kunne ikke lagres. Kontroller at det kan skrives til mappen for innstillinger.</translation>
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
        <translation>Gjenoppretting av svakt lys</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Støyreduksjon</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Fjerning av dis</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>Ytelsen til KI-beregningen avhenger av maskinvaren og minnet ditt, og det kan ta lengre tid for store bilder. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>KI-retusjering</translation>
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
        <translation>Skarphet</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Uskarphet</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Fargetone</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Høylys</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Skygger</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Metning</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Livlighet</translation>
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
        <translation>Grønn</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blå</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Dekkevne</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Vignettering</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Fargejustering</translation>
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
        <translation>Støyreduksjon</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Mengde</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Fjerning av dis</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Støyreduksjon for flere</translation>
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
        <translation>Avbryt</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>Bildene kan ikke skrives til denne mappen. Velg en annen.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>Behandler...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>Behandlingen er ferdig. %1 vellykket, %2 mislyktes.</translation>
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
        <translation>Portrett</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Merk: Portrettmodus passer bare for brystbilder eller selfier.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>KI-tegneserie</translation>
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
        <translation>Utvalg</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Bredde:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Høyde:</translation>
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
        <translation>Beskjær</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>Redigeringen kunne ikke brukes på dette bildet.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Modellen til dette verktøyet er ikke installert.</translation>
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
        <translation>Mykt lys</translation>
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
        <translation>Kjølig</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psykedelisk</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Gammelt bilde</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Frostet glass</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Maleri</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Fargeoverlegg</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Super S/H</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Blyantskisse</translation>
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
        <translation>Svart-hvitt-film</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Myk opp huden</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Lysne huden</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Fjern glans</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Fjern mørke ringer</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Fjern urenheter</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Ansiktsrens</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Ingen ansikter gjenkjent: ansiktet er skjult eller for lite.</translation>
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
        <translation>Mosaikk</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Uskarphet</translation>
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
        <translation>Middels</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Høy</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Avrundet rektangel</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Dobbeltklikk på rektangelet rundt et ansikt for å bytte ansikt.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Ansiktsmosaikk</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Ingen ansikter gjenkjent: ansiktet er skjult eller for lite.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Ikke vis igjen</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Lukk</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>Versjon %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>Innstillingene dine kunne ikke lagres.</translation>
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
        <translation>Godteri</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mosaikk</translation>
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
        <translation>Stjernenatt</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Udine</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>KI-stiloverføring</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Juster</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Ansiktsrens</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Ansiktsmosaikk</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>KI-stiloverføring</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beskjær</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>KI-retusjering</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>KI-tegneserie</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>Importer</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Eller</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Dra bildene dine hit</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Ukjent feil</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Åpne fil</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Velg mappe</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Lagre fil</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Lagre fil</translation>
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
        <translation>Tilbakestill</translation>
    </message>
</context>
</TS>
