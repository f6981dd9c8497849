// Ids of the module's icon and bitmap and of the controls of its dialogs,
// shared by the resource script and the code. Plain macros, because the
// resource compiler reads this file too. Buttons that end a dialog use the
// system's IDOK (1) and IDCANCEL (2).
#pragma once

#define ICON_MODULE 100
#define BITMAP_DIALOG 101

// "STARTDLG"; IDOK is Install (later Close), IDCANCEL is Cancel.
#define START_DESTINATION 101
#define START_BROWSE 102
#define START_TEXT 103
#define START_PROGRESS 104
#define START_PICTURE 105

// "LICENSEDLG"; IDOK is Accept, IDCANCEL is Decline.
#define LICENSE_TEXT 101
#define LICENSE_PICTURE 102

// "GETPASSWORD1"
#define PASSWORD_EDIT 101
#define PASSWORD_FILE_NAME 102

// "ASKNEXTVOL"
#define NEXT_VOLUME_NAME 101
#define NEXT_VOLUME_BROWSE 102

// "REPLACEFILEDLG": the existing file and the one from the archive.
#define REPLACE_FILE_NAME 101
#define REPLACE_EXISTING_ICON 102
#define REPLACE_NEW_ICON 103
#define REPLACE_EXISTING_SIZE 104
#define REPLACE_NEW_SIZE 105
#define REPLACE_EXISTING_TIME 106
#define REPLACE_NEW_TIME 107
#define REPLACE_YES_BUTTON 108
#define REPLACE_NO_BUTTON 109
#define REPLACE_RENAME_BUTTON 110
#define REPLACE_YES_ALL_BUTTON 111
#define REPLACE_NO_ALL_BUTTON 112
#define REPLACE_CANCEL_BUTTON 113

// "RENAMEDLG"
#define RENAME_OLD_NAME 101
#define RENAME_NEW_NAME 102
