// Every message code that passes between the archive windows, their views and
// the application, with the names of the fields they carry.
#ifndef VARCHIVER_MESSAGE_CODES_H
#define VARCHIVER_MESSAGE_CODES_H

#include <AppDefs.h>
#include <KVLDefs.h>
#include <SupportDefs.h>

// The program's own codes.
enum : uint32 {
	MSG_NEW = 'new',          // "N・新規作成": a new empty window
	MSG_OPEN = 'open',        // "O・開く ...": the open panel; "OpenRquestWin"
	MSG_SAVE = 'save',        // "S・圧縮保存": the view saves in place
	MSG_SAVE_AS = 'svas',     // "A・別名で圧縮保存 ...": the save panel; "SaveRquestWin"
	MSG_QUIT = 'quit',        // "Q・終了"
	MSG_MELT_ALL = 'mlta',    // "E・全て解凍" and the view's extract button
	MSG_MELT_SEL = 'mlts',    // "S・選択ファイルを解凍"
	MSG_SEL_ALL = 'sela',     // "A・全て選択"
	MSG_DESEL = 'dsel',       // "D・選択を解除"
	MSG_BROWSE_DEST = 'brds', // the view's browse button; "BrowseRequestWin"
	MSG_BROWSE_FOLDER_SELECTED = 'brfs', // the folder panel's answer; "refs"
	MSG_OPEN_ARC_WIN_RQTD = 'oawr',      // a file needs a window; "ArcFName", "NorpaArchiver"
	MSG_ARC_WIN_CLOSED = 'awcl',         // an archive window quit; "ArcWin"
	MSG_WIN_FRAME_CHANGED = 'wfrc',      // a window moved or resized; "Frame"
	MSG_OPEN_ARC_LATER = 'oarl',         // the view lists an archive once shown; "refs"
	// The entry list's own actions: its context menu, double-click, keys and drags.
	MSG_ENTRY_MENU = 'emnu',        // show the list's context menu; "where" (view coordinates)
	MSG_ENTRY_OPEN = 'eopn',        // open the selected entries with their applications
	MSG_TEST_ARCHIVE = 'tsta',      // test every entry of the archive, write nothing
	MSG_SELECT_PATTERN = 'selp',    // ask for a pattern; with "Pattern", select by it
	MSG_SORT = 'sort',              // "SortKey" (entry_sort_key), "Descending"
	MSG_DELETE_ENTRIES = 'dele',    // remove the selected entries from the archive
	MSG_NAME_CHARSET = 'nchs',      // read the names again in "Charset"
	MSG_DRAG_OUT = 'drgo'           // the selected rows are dragged out; "where"
};

// What MSG_SORT orders the rows by; archive order is the records' own.
enum entry_sort_key : int32 {
	SORT_ARCHIVE_ORDER = 0,
	SORT_BY_NAME,
	SORT_BY_SIZE,
	SORT_BY_DATE,
	SORT_BY_METHOD,
	SORT_BY_PATH
};

// The framework's codes, under the program's names.
enum : uint32 {
	MSG_HELP = korvel::KVL_MSG_HELP,             // '_hlp' "H・ヘルプ"
	MSG_AUTHOR_WEB = korvel::KVL_MSG_AUTHOR_WEB, // '_jaw' "J・作者のホームページへ"
	MSG_LANGUAGE_CHANGED = korvel::KVL_MSG_LANGUAGE_CHANGED, // '_lgc'
	MSG_ABOUT_OK = korvel::KVL_MSG_OK,                       // '_ok' the About box's button
	MSG_ABOUT_CANCEL = korvel::KVL_MSG_CANCEL                // '_cnc'
};

// The platform's codes that the program handles: B_QUIT_REQUESTED ('_QRQ'),
// B_ABOUT_REQUESTED ('_ABR'), B_REFS_RECEIVED ('_RRC'), B_SIMPLE_DATA ('DATA'),
// B_SAVE_REQUESTED ('SAVE'), B_CANCEL ('_CNC'), B_KEY_DOWN ('_KYD'), from AppDefs.h.
static_assert(B_QUIT_REQUESTED == '_QRQ' && B_ABOUT_REQUESTED == '_ABR' &&
              B_REFS_RECEIVED == '_RRC' && B_SIMPLE_DATA == 'DATA' && B_SAVE_REQUESTED == 'SAVE' &&
              B_CANCEL == '_CNC' && B_KEY_DOWN == '_KYD');
static_assert(MSG_HELP == '_hlp' && MSG_AUTHOR_WEB == '_jaw' && MSG_LANGUAGE_CHANGED == '_lgc' &&
              MSG_ABOUT_OK == '_ok' && MSG_ABOUT_CANCEL == '_cnc');

// Field names.
#define FIELD_OPEN_REQUEST_WIN "OpenRquestWin"
#define FIELD_SAVE_REQUEST_WIN "SaveRquestWin"
#define FIELD_BROWSE_REQUEST_WIN "BrowseRequestWin"
#define FIELD_ARC_WIN "ArcWin"
#define FIELD_ARC_FNAME "ArcFName"
#define FIELD_NORPA_ARCHIVER "NorpaArchiver"
#define FIELD_OUT_FMT "OutFmt"
#define FIELD_FRAME "Frame"
#define FIELD_REFS "refs"
#define FIELD_WHERE "where"
#define FIELD_PATTERN "Pattern"
#define FIELD_SORT_KEY "SortKey"
#define FIELD_DESCENDING "Descending"
#define FIELD_CHARSET "Charset"

#endif
