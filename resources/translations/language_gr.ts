<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el" sourcelanguage="en">
<context>
    <name>FileInfoFrame</name>
    <message>
        <source>File name</source>
        <translation>Όνομα αρχείου</translation>
    </message>
    <message>
        <source>Document Type</source>
        <translation>Τύπος εγγράφου</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Μέγεθος αρχείου</translation>
    </message>
    <message>
        <source>File creation</source>
        <translation>Δημιουργία</translation>
    </message>
    <message>
        <source>File modification</source>
        <translation>Τροποποίηση</translation>
    </message>
    <message>
        <source>Image size</source>
        <translation>Μέγεθος εικόνας</translation>
    </message>
    <message>
        <source>Maker</source>
        <translation>Κατασκευαστής</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Μοντέλο</translation>
    </message>
    <message>
        <source>Exposure Time</source>
        <translation>Χρόνος έκθεσης</translation>
    </message>
    <message>
        <source>F Number</source>
        <translation>Διάφραγμα</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>Φλας</translation>
    </message>
    <message>
        <source>Focal Length</source>
        <translation>Εστιακή απόσταση</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Προεπισκόπηση</translation>
    </message>
    <message>
        <source>Histogram</source>
        <translation>Ιστόγραμμα</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Ιδιότητες</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Κίνηση</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Histogram</source>
        <translation>Ιστόγραμμα</translation>
    </message>
    <message>
        <source>IDS_FILE</source>
        <translation>Αρχείο</translation>
    </message>
    <message>
        <source>IDS_OPEN</source>
        <translation>Άνοιγμα</translation>
    </message>
    <message>
        <source>IDS_SAVEAS</source>
        <translation>Αποθήκευση ως...</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>Έξοδος</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Επεξεργασία</translation>
    </message>
    <message>
        <source>IDS_VIEW</source>
        <translation>Προβολή</translation>
    </message>
    <message>
        <source>IDS_MENU_ACTUALSIZE</source>
        <translation>Πραγματικό μέγεθος</translation>
    </message>
    <message>
        <source>Ctrl+0</source>
        <translation>Ctrl+0</translation>
    </message>
    <message>
        <source>IDS_MENU_FITIN</source>
        <translation>Προσαρμογή στο παράθυρο</translation>
    </message>
    <message>
        <source>Ctrl+9</source>
        <translation>Ctrl+9</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMIN</source>
        <translation>Μεγέθυνση</translation>
    </message>
    <message>
        <source>IDS_MENU_ZOOMOUT</source>
        <translation>Σμίκρυνση</translation>
    </message>
    <message>
        <source>IDS_BEFORE_AFTER</source>
        <translation>Πριν / Μετά</translation>
    </message>
    <message>
        <source>Ctrl+B</source>
        <translation>Ctrl+B</translation>
    </message>
    <message>
        <source>IDS_HELP</source>
        <translation>Βοήθεια</translation>
    </message>
    <message>
        <source>IDS_MENU_ONLINE_HELP</source>
        <translation>Ηλεκτρονική βοήθεια</translation>
    </message>
    <message>
        <source>IDS_MENU_FAQ</source>
        <translation>Συχνές ερωτήσεις προϊόντος</translation>
    </message>
    <message>
        <source>IDS_MENU_CCS</source>
        <translation>Επικοινωνία με την εξυπηρέτηση πελατών</translation>
    </message>
    <message>
        <source>IDS_ABOUT</source>
        <translation>Σχετικά</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Γλώσσα</translation>
    </message>
    <message>
        <source>The language is switched successfully, please restart your application.</source>
        <translation>Η γλώσσα άλλαξε με επιτυχία. Επανεκκινήστε την εφαρμογή.</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Προσθήκη</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Αφαίρεση</translation>
    </message>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Μαζική μείωση θορύβου</translation>
    </message>
    <message>
        <source>Thumbnails</source>
        <translation>Μικρογραφίες</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Αποθήκευση ως</translation>
    </message>
    <message>
        <source>Revert to Original</source>
        <translation>Επαναφορά στο πρωτότυπο</translation>
    </message>
    <message>
        <source>View Original</source>
        <translation>Προβολή πρωτοτύπου</translation>
    </message>
    <message>
        <source>Rotate Left</source>
        <translation>Περιστροφή αριστερά</translation>
    </message>
    <message>
        <source>Rotate Right</source>
        <translation>Περιστροφή δεξιά</translation>
    </message>
    <message>
        <source>Photo(s)</source>
        <translation>φωτογραφία(ες)</translation>
    </message>
    <message>
        <source>IDS_PIX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>IDS_SAVE_PROMPT</source>
        <translation>Οι αλλαγές σας θα χαθούν αν δεν τις αποθηκεύσετε.</translation>
    </message>
    <message>
        <source>The current file cannot be opened. It is either damaged or unsupported.</source>
        <translation>Δεν είναι δυνατό το άνοιγμα του αρχείου. Είναι κατεστραμμένο ή δεν υποστηρίζεται.</translation>
    </message>
    <message>
        <source>This photo is too large to be edited on this computer.</source>
        <translation>Αυτή η φωτογραφία είναι πολύ μεγάλη για να επεξεργαστεί σε αυτόν τον υπολογιστή.</translation>
    </message>
    <message>
        <source>The language could not be saved. Check that the settings folder can be written.</source>
        <translation>Δεν ήταν δυνατή η αποθήκευση της γλώσσας. Ελέγξτε ότι ο φάκελος ρυθμίσεων επιτρέπει την εγγραφή.</translation>
    </message>
</context>
<context>
    <name>PXAIFrame</name>
    <message>
        <source>Original</source>
        <translation>Πρωτότυπο</translation>
    </message>
    <message>
        <source>Lowlight Recovery</source>
        <translation>Ανάκτηση χαμηλού φωτισμού</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Μείωση θορύβου</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Αφαίρεση ομίχλης</translation>
    </message>
    <message>
        <source>The performance of AI inference depends on your hardware and memory, and it may take longer for large size image. </source>
        <translation>Η απόδοση της επεξεργασίας AI εξαρτάται από το υλικό και τη μνήμη σας και μπορεί να διαρκέσει περισσότερο για μεγάλες εικόνες. </translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>Ρετούς AI</translation>
    </message>
</context>
<context>
    <name>PXAdjustingFrame</name>
    <message>
        <source>IDS_CONTRAST</source>
        <translation>Αντίθεση</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Έκθεση</translation>
    </message>
    <message>
        <source>Sharpness</source>
        <translation>Οξύτητα</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Θόλωση</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Θερμοκρασία</translation>
    </message>
    <message>
        <source>Tint</source>
        <translation>Απόχρωση</translation>
    </message>
    <message>
        <source>Highlights</source>
        <translation>Φωτεινές περιοχές</translation>
    </message>
    <message>
        <source>Shadows</source>
        <translation>Σκιές</translation>
    </message>
    <message>
        <source>IDS_SATURATION</source>
        <translation>Κορεσμός</translation>
    </message>
    <message>
        <source>Vibrance</source>
        <translation>Ζωντάνια</translation>
    </message>
    <message>
        <source>Enhancement</source>
        <translation>Βελτίωση</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Κόκκινο</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Πράσινο</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Μπλε</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Αδιαφάνεια</translation>
    </message>
    <message>
        <source>IDS_VIGNETTING</source>
        <translation>Βινιέτα</translation>
    </message>
    <message>
        <source>Color Adjustment</source>
        <translation>Ρύθμιση χρώματος</translation>
    </message>
    <message>
        <source>Luminance</source>
        <translation>Φωτεινότητα</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Χρωματικότητα</translation>
    </message>
    <message>
        <source>Noise Reduction</source>
        <translation>Μείωση θορύβου</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Ποσότητα</translation>
    </message>
    <message>
        <source>Haze Removal</source>
        <translation>Αφαίρεση ομίχλης</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseDialog</name>
    <message>
        <source>Batch Noise Reduction</source>
        <translation>Μαζική μείωση θορύβου</translation>
    </message>
</context>
<context>
    <name>PXBatchDenoiseFrame</name>
    <message>
        <source>Luminance</source>
        <translation>Φωτεινότητα</translation>
    </message>
    <message>
        <source>Chrominance</source>
        <translation>Χρωματικότητα</translation>
    </message>
    <message>
        <source>IDS_START</source>
        <translation>Έναρξη</translation>
    </message>
    <message>
        <source>IDS_CANCEL</source>
        <translation>Άκυρο</translation>
    </message>
    <message>
        <source>The photos cannot be written to this folder. Choose another one.</source>
        <translation>Δεν είναι δυνατή η εγγραφή των φωτογραφιών σε αυτόν τον φάκελο. Επιλέξτε άλλον.</translation>
    </message>
    <message>
        <source>IDS_PROCESSING</source>
        <translation>Γίνεται επεξεργασία...</translation>
    </message>
    <message>
        <source>IDS_BATCH_FINISHED</source>
        <translation>Η επεξεργασία ολοκληρώθηκε. %1 επιτυχίες, %2 αποτυχίες.</translation>
    </message>
</context>
<context>
    <name>PXCartoonFrame</name>
    <message>
        <source>Original</source>
        <translation>Πρωτότυπο</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Κλασικό</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>Πορτρέτο</translation>
    </message>
    <message>
        <source>Note: Portrait mode is only suitable for busts or selfies.</source>
        <translation>Σημείωση: Η λειτουργία Πορτρέτο είναι κατάλληλη μόνο για προτομές ή selfie.</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>Μετατροπή σε κινούμενο σχέδιο AI</translation>
    </message>
</context>
<context>
    <name>PXCropFrame</name>
    <message>
        <source>Free</source>
        <translation>Ελεύθερη</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Τετράγωνο</translation>
    </message>
    <message>
        <source>Selection</source>
        <translation>Επιλογή</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Πλάτος:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Ύψος:</translation>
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
        <translation>Αναλογία</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Περικοπή</translation>
    </message>
</context>
<context>
    <name>PXEditingFrame</name>
    <message>
        <source>The edit could not be applied to this photo.</source>
        <translation>Η επεξεργασία δεν ήταν δυνατό να εφαρμοστεί σε αυτή τη φωτογραφία.</translation>
    </message>
    <message>
        <source>This tool&apos;s model is not installed.</source>
        <translation>Το μοντέλο αυτού του εργαλείου δεν είναι εγκατεστημένο.</translation>
    </message>
</context>
<context>
    <name>PXEffectFrame</name>
    <message>
        <source>Original</source>
        <translation>Πρωτότυπο</translation>
    </message>
    <message>
        <source>Lomo</source>
        <translation>Lomo</translation>
    </message>
    <message>
        <source>Vivid</source>
        <translation>Ζωντανό</translation>
    </message>
    <message>
        <source>Soft Light</source>
        <translation>Απαλό φως</translation>
    </message>
    <message>
        <source>Dark Light</source>
        <translation>Σκοτεινό φως</translation>
    </message>
    <message>
        <source>Super Nature</source>
        <translation>Σούπερ φύση</translation>
    </message>
    <message>
        <source>Chill</source>
        <translation>Δροσερό</translation>
    </message>
    <message>
        <source>Psychedelic</source>
        <translation>Ψυχεδελικό</translation>
    </message>
    <message>
        <source>Old Photo</source>
        <translation>Παλιά φωτογραφία</translation>
    </message>
    <message>
        <source>Frosted Glass</source>
        <translation>Θαμπό γυαλί</translation>
    </message>
    <message>
        <source>Painterly</source>
        <translation>Ζωγραφικό</translation>
    </message>
    <message>
        <source>Color Superimpose</source>
        <translation>Υπέρθεση χρωμάτων</translation>
    </message>
    <message>
        <source>Super B/W</source>
        <translation>Σούπερ Α/Μ</translation>
    </message>
    <message>
        <source>Pencil Sketch</source>
        <translation>Σκίτσο με μολύβι</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Φίλτρα</translation>
    </message>
    <message>
        <source>Classic</source>
        <translation>Κλασικό</translation>
    </message>
    <message>
        <source>Black and White Film</source>
        <translation>Ασπρόμαυρο φιλμ</translation>
    </message>
</context>
<context>
    <name>PXFaceFrame</name>
    <message>
        <source>IDS_SKIN_SOFT</source>
        <translation>Λείανση δέρματος</translation>
    </message>
    <message>
        <source>IDS_SKIN_WHITEN</source>
        <translation>Λεύκανση δέρματος</translation>
    </message>
    <message>
        <source>Shine Removal</source>
        <translation>Αφαίρεση γυαλάδας</translation>
    </message>
    <message>
        <source>Eye Circles Removal</source>
        <translation>Αφαίρεση μαύρων κύκλων</translation>
    </message>
    <message>
        <source>Blemish Removal</source>
        <translation>Αφαίρεση ατελειών</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Καθαρισμός προσώπου</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Δεν αναγνωρίστηκε πρόσωπο: είναι καλυμμένο ή πολύ μικρό.</translation>
    </message>
</context>
<context>
    <name>PXFaceMaskFrame</name>
    <message>
        <source>Mask Mode</source>
        <translation>Τύπος μάσκας</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Καμία</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Μωσαϊκό</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Θόλωση</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Ένταση</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Χαμηλή</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Μεσαία</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Υψηλή</translation>
    </message>
    <message>
        <source>Shape</source>
        <translation>Σχήμα</translation>
    </message>
    <message>
        <source>Rounded Box</source>
        <translation>Στρογγυλεμένο ορθογώνιο</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Έλλειψη</translation>
    </message>
    <message>
        <source>Double click face rectangle to switch face.</source>
        <translation>Κάντε διπλό κλικ στο ορθογώνιο ενός προσώπου για να αλλάξετε πρόσωπο.</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Μωσαϊκό προσώπου</translation>
    </message>
    <message>
        <source>Failed to recognize face, It is either obscured or too small.</source>
        <translation>Δεν αναγνωρίστηκε πρόσωπο: είναι καλυμμένο ή πολύ μικρό.</translation>
    </message>
</context>
<context>
    <name>PXGuideDialog</name>
    <message>
        <source>IDS_AC_DONTSHOWAGAIN</source>
        <translation>Να μην εμφανιστεί ξανά</translation>
    </message>
    <message>
        <source>IDS_AC_CLOSE</source>
        <translation>Κλείσιμο</translation>
    </message>
</context>
<context>
    <name>PXPlatformUI</name>
    <message>
        <source>Version %1</source>
        <translation>Έκδοση %1</translation>
    </message>
</context>
<context>
    <name>PXSettingsNotice</name>
    <message>
        <source>Your settings could not be saved.</source>
        <translation>Δεν ήταν δυνατή η αποθήκευση των ρυθμίσεών σας.</translation>
    </message>
</context>
<context>
    <name>PXStyleFrame</name>
    <message>
        <source>Original</source>
        <translation>Πρωτότυπο</translation>
    </message>
    <message>
        <source>Van Gogh</source>
        <translation>Βαν Γκογκ</translation>
    </message>
    <message>
        <source>Monet</source>
        <translation>Μονέ</translation>
    </message>
    <message>
        <source>Cezanne</source>
        <translation>Σεζάν</translation>
    </message>
    <message>
        <source>Ukiyoe</source>
        <translation>Ουκίγιο-ε</translation>
    </message>
    <message>
        <source>Candy</source>
        <translation>Καραμέλα</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>Μωσαϊκό</translation>
    </message>
    <message>
        <source>Pointillism</source>
        <translation>Πουαντιγισμός</translation>
    </message>
    <message>
        <source>Neon Light</source>
        <translation>Φως νέον</translation>
    </message>
    <message>
        <source>Starry Night</source>
        <translation>Έναστρη νύχτα</translation>
    </message>
    <message>
        <source>Udine</source>
        <translation>Ούντινε</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>Μεταφορά στυλ AI</translation>
    </message>
</context>
<context>
    <name>PXToolsFrame</name>
    <message>
        <source>Adjust</source>
        <translation>Ρυθμίσεις</translation>
    </message>
    <message>
        <source>Face Clean</source>
        <translation>Καθαρισμός προσώπου</translation>
    </message>
    <message>
        <source>Face Mosaic</source>
        <translation>Μωσαϊκό προσώπου</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Φίλτρα</translation>
    </message>
    <message>
        <source>AI Style Transfer</source>
        <translation>Μεταφορά στυλ AI</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Περικοπή</translation>
    </message>
    <message>
        <source>AI Retouch</source>
        <translation>Ρετούς AI</translation>
    </message>
    <message>
        <source>AI Cartoonization</source>
        <translation>Μετατροπή σε κινούμενο σχέδιο AI</translation>
    </message>
</context>
<context>
    <name>PXWizardFrame</name>
    <message>
        <source>IDS_IMPORT</source>
        <translation>Εισαγωγή</translation>
    </message>
    <message>
        <source>IDS_OR</source>
        <translation>Ή</translation>
    </message>
    <message>
        <source>IDS_DARGDROP</source>
        <translation>Σύρετε τις φωτογραφίες σας εδώ</translation>
    </message>
</context>
<context>
    <name>QImageWriter</name>
    <message>
        <source>Unknown error</source>
        <translation>Άγνωστο σφάλμα</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open File</source>
        <translation>Άνοιγμα αρχείου</translation>
    </message>
    <message>
        <source>Select Folder</source>
        <translation>Επιλογή φακέλου</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Αποθήκευση αρχείου</translation>
    </message>
    <message>
        <source>IDS_SAVE_FILE</source>
        <translation>Αποθήκευση αρχείου</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Δεν είναι δυνατή η εγγραφή του %1: %2</translation>
    </message>
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Επαναφορά</translation>
    </message>
</context>
</TS>
