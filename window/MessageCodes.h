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
	MSG_OPEN_ARC_LATER = 'oarl'          // the view lists an archive once shown; "refs"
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

#endif
