/*
 * Holds each message in English and Japanese and fills in its fields. A TextId is the index of its
 * row in the table, and the language is chosen from the environment on the first call of text()
 * and kept for the rest of the process. The filled message is returned as a new string, so callers
 * may add to it freely.
 */
#include "CliTexts.h"

#include <stdlib.h>
#include <string.h>

namespace cli
{

namespace
{

// One message in both languages. Both strings should carry the same fields, since text() fills
// whichever one it picks in the same way.
struct Text {
	const char* english;
	const char* japanese;
};

// Rows follow the order of TextId exactly, because nothing but the position ties a row to its id.
// A new id needs its row at the same place, or the later messages shift by one. Too many rows
// don't compile, but a missing one leaves null pointers at the end, which text() would then try to
// read. Only {arg} and {second} are filled in. The usage text ends with its own line break, while
// the other messages leave that to the caller; the prompts end with a space for the answer. The
// answer letters of the overwrite prompt are the same in both languages, and their case matters: n
// skips one file, N skips all.
const Text kTexts[TEXT_COUNT] = {
    {"Usage: vintoro COMMAND [OPTION...] ARGUMENT...\n"
     "\n"
     "  list ARCHIVE [--json]             the entries, one a line (or one JSON object each)\n"
     "  extract ARCHIVE... [-C DIR] [--here | --smart]\n"
     "          [--overwrite ask|never|always|rename] [PATTERN...]\n"
     "                                    extract; --smart (the default) puts the entries of\n"
     "                                    an archive that are not under one top folder into\n"
     "                                    a new folder named after it\n"
     "  test ARCHIVE...                   check every entry, write nothing\n"
     "  create ARCHIVE FILE|FOLDER... [--format NAME]\n"
     "                                    a new archive; the format from the name's suffix\n"
     "  add ARCHIVE FILE|FOLDER...        add files to an archive\n"
     "  convert SOURCE TARGET [--format NAME]\n"
     "                                    the same entries in another format\n"
     "\n"
     "Options:\n"
     "  -C, --directory DIR   extract into DIR (made when missing), not the current folder\n"
     "  --format NAME         the format to write: its name or suffix (zip, 7z, tar.zst)\n"
     "  --password-file FILE  read the password from FILE's first line\n"
     "  --password-fd N       read the password from file descriptor N\n"
     "  -q, --quiet           no progress and no messages but errors\n"
     "  -h, --help            this text\n"
     "\n"
     "Patterns are shell patterns over the entries' paths: * within a name, ** across\n"
     "folders (docs/** is everything below docs); one without a / matches names in any\n"
     "folder (*.txt). Passwords are asked on the terminal when needed; they are never\n"
     "taken as an argument.\n"
     "Exit status: 0 done, 1 done with warnings (files skipped), 2 failed (or, for test,\n"
     "damage found).\n",
     "使い方: vintoro コマンド [オプション...] 引数...\n"
     "\n"
     "  list 書庫 [--json]                ファイルの一覧（--json で1つずつ JSON に）\n"
     "  extract 書庫... [-C フォルダ] [--here | --smart]\n"
     "          [--overwrite ask|never|always|rename] [パターン...]\n"
     "                                    解凍。--smart（既定）では、1つのフォルダの下に\n"
     "                                    まとまっていない書庫を、書庫の名前の新しい\n"
     "                                    フォルダに解凍します\n"
     "  test 書庫...                      すべてのファイルを確かめます（何も書きません）\n"
     "  create 書庫 ファイル|フォルダ... [--format 形式]\n"
     "                                    新しい書庫。形式は名前の拡張子から\n"
     "  add 書庫 ファイル|フォルダ...     書庫にファイルを足します\n"
     "  convert 元の書庫 新しい書庫 [--format 形式]\n"
     "                                    同じファイルを別の形式で\n"
     "\n"
     "オプション:\n"
     "  -C, --directory フォルダ  そのフォルダに解凍（無ければ作ります）\n"
     "  --format 形式             書く形式の名前か拡張子（zip、7z、tar.zst）\n"
     "  --password-file ファイル  パスワードをファイルの1行目から読みます\n"
     "  --password-fd 番号        パスワードをファイル記述子から読みます\n"
     "  -q, --quiet               進み具合とエラー以外のメッセージを出しません\n"
     "  -h, --help                この説明\n"
     "\n"
     "パターンは書庫内のパスに対するシェルのパターンです。* は名前の中、** はフォルダを\n"
     "またぎます（docs/** は docs の下すべて）。/ の無いパターンはどのフォルダの名前にも\n"
     "合います（*.txt）。パスワードは必要な時に端末で尋ねます。\n"
     "引数では受け取りません。\n"
     "終了ステータス: 0 成功、1 警告あり（スキップしたファイルあり）、2 失敗（test では\n"
     "壊れたファイルあり）。\n"},
    {"vintoro: unknown command \"{arg}\" (see vintoro --help)",
     "vintoro: 「{arg}」というコマンドはありません（vintoro --help を参照）"},
    {"vintoro: unknown option \"{arg}\" (see vintoro --help)",
     "vintoro: 「{arg}」というオプションはありません（vintoro --help を参照）"},
    {"vintoro: {arg} needs a value", "vintoro: {arg} には値が要ります"},
    {"vintoro: \"{arg}\" is not a value this option takes",
     "vintoro: 「{arg}」はこのオプションの値になりません"},
    {"vintoro: no archive given (see vintoro --help)",
     "vintoro: 書庫が指定されていません（vintoro --help を参照）"},
    {"vintoro: {arg}: no such file", "vintoro: {arg}: ファイルがありません"},
    {"vintoro: {arg}: not a file", "vintoro: {arg}: ファイルではありません"},
    {"vintoro: no archiver add-on is installed", "vintoro: ノルパアーカイバが１つもインストールされていません"},
    {"vintoro: {arg}: no installed add-on reads this file",
     "vintoro: {arg}: このファイルを読めるノルパアーカイバがありません"},
    {"vintoro: {arg}: cannot be read", "vintoro: {arg}: 書庫を読み出せませんでした"},
    {"vintoro: {arg}: the archive is damaged; only {second} entries could be read",
     "vintoro: {arg}: 書庫が壊れています。読み出せたのは {second} 個のファイルだけです"},
    {"vintoro: {arg}: cannot be extracted", "vintoro: {arg}: 解凍できませんでした"},
    {"{arg}: extracted into {second}", "{arg}: {second} に解凍しました"},
    {"vintoro: {arg}: {second} existing files left as they were",
     "vintoro: {arg}: 既にある {second} 個のファイルはそのままにしました"},
    {"vintoro: {arg}: no entry matches the patterns",
     "vintoro: {arg}: パターンに合うファイルがありません"},
    {"vintoro: canceled", "vintoro: 中止しました"},
    {"vintoro: {arg}: cannot make the destination folder",
     "vintoro: {arg}: 解凍先のフォルダを作れません"},
    {"Password for {arg}: ", "{arg} のパスワード: "},
    {"vintoro: the password is wrong", "vintoro: パスワードが違います"},
    {"vintoro: cannot read the password from {arg}",
     "vintoro: {arg} からパスワードを読めません"},
    {"{arg} exists. Replace it? [y]es [n]o [A]ll [N]one [r]ename [q]uit: ",
     "{arg} は既にあります。置き換えますか？ [y]はい [n]いいえ [A]すべて [N]すべてスキップ "
     "[r]両方残す [q]中止: "},
    {"vintoro: {arg} exists already (vintoro add adds files to an archive)",
     "vintoro: {arg} は既にあります（書庫にファイルを足すには vintoro add）"},
    {"vintoro: {arg}: no installed add-on writes this format; formats: {second}",
     "vintoro: {arg}: この形式で書けるノルパアーカイバがありません。形式: {second}"},
    {"vintoro: {arg}: cannot be written", "vintoro: {arg}: 圧縮できませんでした"},
    {"{arg}: written", "{arg}: 書き込みました"},
    {"vintoro: {arg}: no installed add-on writes archives of this kind",
     "vintoro: {arg}: この種類の書庫を書けるノルパアーカイバがありません"},
    {"New password for {arg}: ", "{arg} の新しいパスワード: "},
    {"Again: ", "もう一度: "},
    {"vintoro: the two passwords differ", "vintoro: 2つのパスワードが一致しません"},
    {"vintoro: {arg} needs an archive and the files (see vintoro --help)",
     "vintoro: {arg} には書庫とファイルが要ります（vintoro --help を参照）"},
    {"vintoro: {arg}: cannot be tested", "vintoro: {arg}: テストできませんでした"},
    {"vintoro: {arg}: damaged: {second}", "vintoro: {arg}: 壊れています: {second}"},
    {"vintoro: {arg}: and {second} more damaged entries",
     "vintoro: {arg}: ほかに {second} 個のファイルが壊れています"},
    {"vintoro: {arg}: the test could not reach the archive's end",
     "vintoro: {arg}: 書庫の終わりまでテストできませんでした"},
    {"{arg}: no errors in {second} entries", "{arg}: {second} 個のファイルに問題はありません"},
    {"Name", "ファイル名"},
    {"Size", "サイズ"},
    {"Modified", "更新日時"},
    {"Method", "圧縮形式"},
    {"Path", "パス"},
    {"the archive needs a password", "パスワードが必要です"},
    {"the password is wrong", "パスワードが違います"},
    {"this kind of encryption cannot be read", "この暗号化には対応していません"},
    {"the archive is damaged", "書庫が壊れています"},
    {"it would expand beyond the allowed size", "展開すると大きくなりすぎます"},
    {"the folder cannot be written", "フォルダに書き込めません"},
    {"the disk is full", "ディスクがいっぱいです"},
    {"the reader of the archive stopped unexpectedly", "書庫の読み出しが異常終了しました"},
    {"the reader of the archive stopped responding", "書庫の読み出しが応答しなくなりました"},
    {"the archive has too many entries to list", "書庫のファイルが多すぎます"},
};

// Replaces each occurrence of token in place. The token must not be empty.
void replace_all(std::string* text, const char* token, const std::string& value)
{
	// The search goes on behind the inserted value, so a value that itself contains the token
	// can't cause an endless loop. In "vintoro: {arg}: not a file" the token is at 9; after
	// "a.zip" is put in, the search resumes at 14.
	for (size_t at = text->find(token); at != std::string::npos;
	     at = text->find(token, at + value.size()))
		text->replace(at, strlen(token), value);
}

} // namespace

// Reads the environment anew on every call, unlike text(), which keeps its first answer.
bool japanese_locale()
{
	// The first variable that is set and not empty decides, even when it names another language:
	// LC_ALL=C with LANG=ja_JP.UTF-8 gives English. An empty variable is passed over as if it were
	// unset.
	for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
		const char* value = getenv(name);
		// Comparing two letters accepts "ja", "ja_JP" and "ja_JP.UTF-8" alike.
		if (value != NULL && value[0] != '\0')
			return strncmp(value, "ja", 2) == 0;
	}
	// With none of the three set, the messages are in English.
	return false;
}

// An argument left out is an empty string, so its field vanishes from the message instead of
// showing as "{arg}".
std::string text(TextId id, const std::string& arg, const std::string& second)
{
	// Set once, on the first call, so that all messages of a run are in one language; changing the
	// environment later has no effect.
	static const bool japanese = japanese_locale();
	// TEXT_COUNT is the number of rows and not a message, so it gets an empty string like any
	// other id outside the table.
	if (id < 0 || id >= TEXT_COUNT)
		return std::string();
	std::string result = japanese ? kTexts[id].japanese : kTexts[id].english;
	// Both fields are tried on every message; one that lacks a field passes through unchanged. For
	// a damaged list, "a.zip" and "12" give "vintoro: a.zip: the archive is damaged; only 12
	// entries could be read".
	replace_all(&result, "{arg}", arg);
	replace_all(&result, "{second}", second);
	return result;
}

} // namespace cli
