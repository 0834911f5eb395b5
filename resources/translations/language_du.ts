<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>Bestandsnaam</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Documenttype</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Bestandsgrootte</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>Gemaakt</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Gewijzigd</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Afbeeldingsgrootte</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Merk</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Belichtingstijd</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Diafragmagetal</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Flitser</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Brandpuntsafstand</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Voorbeeld</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Histogram</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Eigenschappen</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animatie</translation>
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
        <translation>Bestand</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Openen</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Opslaan als...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Afsluiten</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bewerken</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Beeld</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Werkelijke grootte</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Passend maken</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Inzoomen</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Uitzoomen</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>Voor / na</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Online help</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Veelgestelde vragen</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Contact met klantenservice</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Over</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Taal</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>De taal is gewijzigd. Start de toepassing opnieuw.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Toevoegen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Verwijderen</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Ruisreductie in batch</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Miniaturen</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Opslaan als</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Terug naar origineel</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Origineel bekijken</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Linksom draaien</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Rechtsom draaien</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>foto(&apos;s)</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Uw wijzigingen gaan verloren als u ze niet opslaat.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Het huidige bestand kan niet worden geopend. Het is beschadigd of wordt niet ondersteund.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Deze foto is te groot om op deze computer te bewerken.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>De taal kon niet worden opgeslagen. Controleer of er in de map met instellingen kan worden geschreven.</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>Origineel</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>Herstel bij weinig licht</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Ruisonderdrukking</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Nevel verwijderen</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>De prestaties van AI-berekening hangen af van uw hardware en geheugen; bij grote afbeeldingen kan het langer duren. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI-retoucheren</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Belichting</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Scherpte</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Vervaging</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Kleurtemperatuur</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Tint</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Hooglichten</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Schaduwen</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Verzadiging</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Levendigheid</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>Verbetering</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rood</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Groen</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blauw</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Dekking</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Vignettering</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Kleuraanpassing</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Luminantie</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Chrominantie</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Ruisonderdrukking</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Hoeveelheid</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Nevel verwijderen</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Ruisreductie in batch</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>Luminantie</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Chrominantie</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>De foto&apos;s kunnen niet naar deze map worden geschreven. Kies een andere map.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>Bezig met verwerken...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>Verwerking voltooid. %1 gelukt, %2 mislukt.</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>Origineel</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klassiek</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Portret</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Opmerking: de portretmodus is alleen geschikt voor borstbeelden of selfies.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI-cartoon</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>Vrij</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Vierkant</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Selectie</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breedte:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Hoogte:</translation>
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
        <translation>Verhouding</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Bijsnijden</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>De bewerking kon niet op deze foto worden toegepast.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Het model van dit hulpmiddel is niet geïnstalleerd.</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>Origineel</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>Lomo</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>Levendig</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Zacht licht</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>Donker licht</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>Supernatuur</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>Koel</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Psychedelisch</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Oude foto</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Matglas</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Schilderachtig</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Kleuroverlapping</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Super Z/W</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Potloodschets</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Klassiek</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>Zwart-witfilm</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Huid verzachten</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Huid lichter maken</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Glans verwijderen</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Wallen verwijderen</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Vlekjes verwijderen</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Gezicht verfraaien</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Geen gezicht herkend: het is bedekt of te klein.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>Maskertype</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Geen</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mozaïek</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Vervaging</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Sterkte</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Laag</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Gemiddeld</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoog</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Vorm</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Afgeronde rechthoek</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Ellips</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Dubbelklik op de rechthoek van een gezicht om van gezicht te wisselen.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Gezichtsmozaïek</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Geen gezicht herkend: het is bedekt of te klein.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Niet meer weergeven</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Sluiten</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>Versie %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>Uw instellingen konden niet worden opgeslagen.</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>Origineel</translation>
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
        <translation>Snoep</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Mozaïek</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>Pointillisme</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>Neonlicht</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>Sterrennacht</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Udine</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI-stijloverdracht</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Aanpassen</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Gezicht verfraaien</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Gezichtsmozaïek</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>AI-stijloverdracht</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Bijsnijden</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>AI-retoucheren</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>AI-cartoon</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>Importeren</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Of</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Sleep uw foto&apos;s hierheen</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Onbekende fout</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Bestand openen</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Map selecteren</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Bestand opslaan</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Bestand opslaan</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Kan %1 niet schrijven: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Herstellen</translation>
    </message>
</context>
</TS>
