// The help page says what the archive window does: its shortcut tables, in
// both languages, hold exactly the window's menu shortcuts and the Control
// keys of its labelled controls, and it names only the columns the list shows.
#include <gtest/gtest.h>

#include <ctype.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <ColumnListView.h>
#include <Control.h>
#include <MenuBar.h>
#include <MenuItem.h>

#include "WindowTestUtil.h"

namespace
{

// A shortcut as the page writes it and as the window has it.
struct Shortcut {
	std::string keys; // "Ctrl+N"
	std::string label;
	bool operator<(const Shortcut& other) const
	{
		return keys != other.keys ? keys < other.keys : label < other.label;
	}
	bool operator==(const Shortcut& other) const
	{
		return keys == other.keys && label == other.label;
	}
};

std::ostream& operator<<(std::ostream& out, const Shortcut& shortcut)
{
	return out << shortcut.keys << " " << shortcut.label;
}

std::string read_page()
{
	std::ifstream in(VA_HELP_PAGE, std::ios::binary);
	std::stringstream all;
	all << in.rdbuf();
	return all.str();
}

std::string strip_tags(const std::string& html)
{
	return std::regex_replace(html, std::regex("<[^>]*>"), "");
}

// Every table of class "keys": its rows' first cell is the keys, written as
// <kbd> elements joined by "+", the second the item's label.
std::vector<std::set<Shortcut>> page_tables(const std::string& page)
{
	std::vector<std::set<Shortcut>> tables;
	std::regex table("<table class=\"keys\">([\\s\\S]*?)</table>");
	std::regex row("<tr><td>(.*?)</td><td>(.*?)</td>");
	for (std::sregex_iterator t(page.begin(), page.end(), table), end; t != end; ++t) {
		std::string body = (*t)[1];
		std::set<Shortcut> shortcuts;
		for (std::sregex_iterator r(body.begin(), body.end(), row); r != end; ++r)
			shortcuts.insert({strip_tags((*r)[1]), strip_tags((*r)[2])});
		tables.push_back(shortcuts);
	}
	return tables;
}

void add_controls(BView* parent, std::set<Shortcut>* shortcuts)
{
	for (int32 i = 0; BView* child = parent->ChildAt(i); i++) {
		BControl* control = dynamic_cast<BControl*>(child);
		if (control != nullptr && control->Label() != nullptr && control->Label()[0] != '\0') {
			std::string key(1, char(toupper(uint8(control->Label()[0]))));
			shortcuts->insert({"Ctrl+" + key, control->Label()});
		}
		add_controls(child, shortcuts);
	}
}

} // namespace

TEST(HelpPageTest, TheShortcutTablesAreTheWindowsMenusAndLabels)
{
	use_program_folder(NORPA_ADDON_DIR);
	use_test_language();
	std::string page = read_page();
	ASSERT_FALSE(page.empty()) << VA_HELP_PAGE;

	TestWindow w;
	std::set<Shortcut> real;
	locked(w.Get(), [&] {
		BMenuBar* bar = dynamic_cast<BMenuBar*>(w->FindView("MenuBar"));
		ASSERT_NE(bar, nullptr);
		for (int32 m = 0; BMenu* menu = bar->SubmenuAt(m); m++) {
			for (int32 i = 0; BMenuItem* item = menu->ItemAt(i); i++) {
				uint32 modifiers = 0;
				char key = item->Shortcut(&modifiers);
				if (key == 0)
					continue;
				// The command key is Control here, with no other modifier.
				ASSERT_EQ(modifiers & ~uint32(B_COMMAND_KEY), 0u) << item->Label();
				real.insert({std::string("Ctrl+") + char(toupper(uint8(key))), item->Label()});
			}
		}
		add_controls(w.View(), &real);
	});
	ASSERT_GE(real.size(), 10u);

	std::vector<std::set<Shortcut>> tables = page_tables(page);
	ASSERT_EQ(tables.size(), 2u) << "one table in Japanese, one in English";
	for (const std::set<Shortcut>& table : tables) {
		std::vector<Shortcut> missing, extra;
		std::set_difference(real.begin(), real.end(), table.begin(), table.end(),
		                    std::back_inserter(missing));
		std::set_difference(table.begin(), table.end(), real.begin(), real.end(),
		                    std::back_inserter(extra));
		EXPECT_TRUE(missing.empty()) << "not on the page: " << testing::PrintToString(missing);
		EXPECT_TRUE(extra.empty()) << "not in the window: " << testing::PrintToString(extra);
	}
}

TEST(HelpPageTest, ThePageNamesTheShownColumnsAndNoneOfTheHiddenOnes)
{
	use_program_folder(NORPA_ADDON_DIR);
	use_test_language();
	std::string page = read_page();
	ASSERT_FALSE(page.empty()) << VA_HELP_PAGE;
	TestWindow w;
	locked(w.Get(), [&] {
		ColumnListView* list = w.View()->ListView();
		int shown = 0;
		for (int32 i = 0; i < list->CountColumns(); i++) {
			CLVColumn* column = list->ColumnAt(i);
			std::string label = column->Label() != nullptr ? column->Label() : "";
			if (label.empty())
				continue;
			// Quoted, as both languages name the columns.
			bool named = page.find("「" + label + "」") != std::string::npos;
			bool quoted = page.find("\"" + label + "\"") != std::string::npos;
			if (column->IsShown()) {
				shown++;
				EXPECT_TRUE(named && quoted) << label << " is shown but not on the page";
			} else {
				EXPECT_EQ(page.find(label), std::string::npos)
				    << label << " is hidden but on the page";
			}
		}
		EXPECT_EQ(shown, 5);
	});
}
