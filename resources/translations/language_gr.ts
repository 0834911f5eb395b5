<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="el" sourcelanguage="en">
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
</context>
<context>
    <name>QToolBoxWidget</name>
    <message>
        <source>Restore</source>
        <translation>Επαναφορά</translation>
    </message>
</context>
</TS>
