/*
 * Keeps an ordered list of untyped pointers in a vector. The list never frees its items, so
 * whoever owns them must do that before dropping the last pointer. Positions out of range are
 * answered with false or NULL, except in ItemAtFast, which does not check. There is no locking.
 */
#include <List.h>

#include <stdlib.h>

#include <algorithm>
#include <vector>

struct BList::Data {
	std::vector<void*> items;
};

// blockSize only sets the first reservation, capped at 4096 items; the list grows past it as
// needed.
BList::BList(int32 blockSize) : fData(new Data)
{
	if (blockSize > 0)
		fData->items.reserve(size_t(std::min<int32>(blockSize, 4096)));
}

// Copies the pointers, not what they point to, so both lists share the items.
BList::BList(const BList& other) : fData(new Data(*other.fData)) {}

BList::~BList()
{
	delete fData;
}

BList& BList::operator=(const BList& other)
{
	if (this != &other)
		fData->items = other.fData->items;
	return *this;
}

bool BList::operator==(const BList& other) const
{
	return fData->items == other.fData->items;
}

bool BList::operator!=(const BList& other) const
{
	return !(*this == other);
}

bool BList::AddItem(void* item)
{
	fData->items.push_back(item);
	return true;
}

bool BList::AddItem(void* item, int32 index)
{
	// An index equal to the count is valid and appends.
	if (index < 0 || index > CountItems())
		return false;
	fData->items.insert(fData->items.begin() + index, item);
	return true;
}

bool BList::AddList(const BList* list)
{
	return AddList(list, CountItems());
}

bool BList::AddList(const BList* list, int32 index)
{
	if (list == NULL || index < 0 || index > CountItems())
		return false;
	std::vector<void*> copy = list->fData->items; // the list may be this one
	fData->items.insert(fData->items.begin() + index, copy.begin(), copy.end());
	return true;
}

// Removes only the first match; further copies of the same pointer stay.
bool BList::RemoveItem(void* item)
{
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= CountItems())
		return NULL;
	void* item = fData->items[size_t(index)];
	fData->items.erase(fData->items.begin() + index);
	return item;
}

bool BList::RemoveItems(int32 index, int32 count)
{
	if (index < 0 || index >= CountItems() || count < 0)
		return false;
	// The inner min keeps the sum from overflowing: with 10 items, index 7 and a count of
	// INT32_MAX, end is min(10, 7 + 10) = 10 and three items go.
	int32 end = std::min(CountItems(), index + std::min(count, CountItems()));
	fData->items.erase(fData->items.begin() + index, fData->items.begin() + end);
	return true;
}

bool BList::ReplaceItem(int32 index, void* item)
{
	if (index < 0 || index >= CountItems())
		return false;
	fData->items[size_t(index)] = item;
	return true;
}

void BList::MakeEmpty()
{
	fData->items.clear();
}

// qsort is not stable, so items that compare equal may change their order.
void BList::SortItems(int (*compareFunc)(const void*, const void*))
{
	if (compareFunc == NULL || fData->items.empty())
		return;
	// The platform's comparators take pointers to the items, as qsort does.
	qsort(fData->items.data(), fData->items.size(), sizeof(void*), compareFunc);
}

bool BList::SwapItems(int32 indexA, int32 indexB)
{
	if (indexA < 0 || indexB < 0 || indexA >= CountItems() || indexB >= CountItems())
		return false;
	std::swap(fData->items[size_t(indexA)], fData->items[size_t(indexB)]);
	return true;
}

// toIndex is the place after the removal: moving 0 to 2 in A B C D gives B C A D.
bool BList::MoveItem(int32 fromIndex, int32 toIndex)
{
	if (fromIndex < 0 || toIndex < 0 || fromIndex >= CountItems() || toIndex >= CountItems())
		return false;
	void* item = RemoveItem(fromIndex);
	return AddItem(item, toIndex);
}

void* BList::ItemAt(int32 index) const
{
	if (index < 0 || index >= CountItems())
		return NULL;
	return fData->items[size_t(index)];
}

void* BList::FirstItem() const
{
	return ItemAt(0);
}

void* BList::LastItem() const
{
	// An empty list asks for index -1, which ItemAt answers with NULL.
	return ItemAt(CountItems() - 1);
}

// The caller must ensure that index is within the list.
void* BList::ItemAtFast(int32 index) const
{
	return fData->items[size_t(index)];
}

// Points into the vector's own storage, so adding items can leave it dangling.
void* BList::Items() const
{
	return fData->items.data();
}

bool BList::HasItem(void* item) const
{
	return IndexOf(item) >= 0;
}

bool BList::HasItem(const void* item) const
{
	return IndexOf(item) >= 0;
}

int32 BList::IndexOf(void* item) const
{
	return IndexOf(static_cast<const void*>(item));
}

// Compares addresses, not contents, from the front, and gives the first match or -1.
int32 BList::IndexOf(const void* item) const
{
	auto it = std::find(fData->items.begin(), fData->items.end(), item);
	return it == fData->items.end() ? -1 : int32(it - fData->items.begin());
}

int32 BList::CountItems() const
{
	return int32(fData->items.size());
}

bool BList::IsEmpty() const
{
	return fData->items.empty();
}

void BList::DoForEach(bool (*func)(void* item))
{
	if (func == NULL)
		return;
	// Walks a copy so that func may change the list. Items removed meanwhile are still visited, so
	// func must not free one that comes later. Returning true stops the walk.
	std::vector<void*> items = fData->items;
	for (void* item : items) {
		if (func(item))
			break;
	}
}

void BList::DoForEach(bool (*func)(void* item, void* arg), void* arg)
{
	if (func == NULL)
		return;
	// A copy for the same reason as above; arg is handed to each call unchanged.
	std::vector<void*> items = fData->items;
	for (void* item : items) {
		if (func(item, arg))
			break;
	}
}
