// A numbered table of interface texts, built in or read from a language file.
#ifndef KORVEL_T_LLM_H
#define KORVEL_T_LLM_H

#include <Message.h>
#include <TLang.h>

namespace korvel
{

class TLLM
{
public:
	TLLM();
	// Composes texts made from the table after each load; the base composes none.
	virtual bool GenerateRelativeMsg();
	virtual ~TLLM();
	// The text stays valid until the next load; never null.
	virtual const char* Msg(int n);

	// Loads fileNames[language] from folder, telling the user when it fails.
	bool Load(const char* folder, const char** fileNames, TLang language);
	// An empty folder or file name reads the built-in table.
	bool Load(const char* folder, const char* fileName);

	char EmptyText[1];
	BMessage Table;
};

} // namespace korvel

#endif
