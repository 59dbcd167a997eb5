/*
 * Packs the texture levels a frame uses into fixed-size square pages. UseTextureLevel links each
 * level into a set's used list; PlaceFrameTextures then picks the mip to draw, keeps levels that
 * already have a place, and evicts low-scoring pages for the rest. The Direct3D set queues levels
 * by size and recomposes whole pages through a scratch surface, while the software set cuts its
 * pages into blocks held in free lists. Both find the drawn levels by flags, which EndPlacement
 * clears last. OpenTextureSystem builds the sets and ResetTexturePages takes them down, detaching
 * every listed level.
 */
#include "engine/TexturePage.h"

#include <algorithm>

#include "engine/EngineDevice.h"
#include "engine/TextureCache.h"
#include "library/Log.h"
#include "library/VideoSettings.h"

namespace {

CTexturePageSet* g_mainSet = nullptr;
CTexturePageSet* g_bumpSet = nullptr;
CSoftwarePageSet* g_softwareSet = nullptr;
int32_t g_frameCounter = 0;
int32_t g_pagesSetUp = 0;

// Pages that score this much or more are not compared by ChoosePage. One 128x128 level used this
// frame is enough: 16384 * 4 = 65536.
constexpr uint32_t kScoreLimit = 65536;

// Index of a width and height class pair, 0 to 24, used for both the queues and the free lists. A
// 128x32 level has classes 1 and 3, so 1 * 5 + 3 = 8.
int32_t ClassPair(int32_t w, int32_t h)
{
    return TextureSizeClass(w) * 5 + TextureSizeClass(h);
}

// The head has no Previous, so it is told from an unlisted level by comparing it with the list's
// head.
bool InLevelList(const CTextureLevel* level)
{
    return level->Previous || GetTextureSystem().LevelHead == level;
}

// A file level whose size is not known yet (never loaded) learns it, and
// its chain, before the frame places it.
void LearnSize(CTextureLevel* level)
{
    if (level->Width != 0 && level->Height != 0)
        return;
    // The lock flag is held across the load; OpenTextureSystem, for one, does not drop the surface
    // of a level that carries it. The size can still be 0 afterwards, which the placement code
    // handles.
    level->Flags |= kLevelLocked;
    level->Load(1);
    level->Flags &= ~kLevelLocked;
}

// The level drawn for a used one: r steps down its chain, and further
// while the mip number is below the minimum, stopping at the chain's end.
CTextureLevel* StepDown(CTextureLevel* level, int32_t steps)
{
    const int32_t minimum = GetTextureSystem().MinimumMip;
    while (level->NextMip && (steps > 0 || level->Mip() < minimum)) {
        level = level->NextMip;
        --steps;
    }
    return level;
}

// The level names a page without being in its Levels list. The zero scale marks this state: the
// next placement that draws the level sees it, detaches the level and tries again.
void NoRoom(CTextureLevel* level, CTexturePage* page)
{
    level->Page = page;
    level->X = level->Y = 0;
    level->UOffset = level->VOffset = 0.0f;
    level->UScale = level->VScale = 0.0f;
}

// The page to refill or evict: the first with score 0, else the first with
// the lowest score below 65536, else the first page.
CTexturePage* ChoosePage(CTexturePage* pages)
{
    CTexturePage* best = nullptr;
    uint32_t bestScore = kScoreLimit;
    for (CTexturePage* p = pages; p; p = p->Next) {
        const uint32_t score = p->GetScore(g_frameCounter);
        if (score == 0)
            return p;
        if (score < bestScore) {
            bestScore = score;
            best = p;
        }
    }
    return best ? best : pages;
}

void Unlink(CTexturePage*& list, CTexturePage* page)
{
    if (page->Previous)
        page->Previous->Next = page->Next;
    else
        list = page->Next;
    if (page->Next)
        page->Next->Previous = page->Previous;
    page->Previous = page->Next = nullptr;
}

void PushHead(CTexturePage*& list, CTexturePage* page)
{
    page->Previous = nullptr;
    page->Next = list;
    if (list)
        list->Previous = page;
    list = page;
}

// Frees the surfaces and pages only. Levels that still point at a page must be detached before
// this, which is why the destructors call EmptyPages first.
void DestroyPages(CTexturePage*& pages)
{
    while (CTexturePage* p = pages) {
        pages = p->Next;
        delete p->Surface;
        delete p;
    }
}

// Clears the used flags of a used list and advances the frame counter.
void EndPlacement(CTextureLevel*& used)
{
    for (CTextureLevel* level = used; level;) {
        CTextureLevel* next = level->NextUsed;
        level->Flags &= ~kLevelUsed;
        if (level->DrawnLevel)
            level->DrawnLevel->Flags &= ~kLevelDrawn;
        level->NextUsed = nullptr;
        level = next;
    }
    used = nullptr;
    ++g_frameCounter;
}

} // namespace

// Larger sizes have smaller classes, and a size between two steps counts as the next larger one:
// 100 falls in class 1, the same as 128.
int32_t TextureSizeClass(int32_t size)
{
    if (size <= 16)
        return 4;
    if (size <= 32)
        return 3;
    if (size <= 64)
        return 2;
    if (size <= 128)
        return 1;
    return 0;
}

CTexturePageSet* GetMainPageSet()
{
    return g_mainSet;
}
CTexturePageSet* GetBumpPageSet()
{
    return g_bumpSet;
}
CSoftwarePageSet* GetSoftwarePageSet()
{
    return g_softwareSet;
}
int32_t GetTextureFrameCounter()
{
    return g_frameCounter;
}

// ---- Pages --------------------------------------------------------------------------------

uint32_t CTexturePage::GetScore(int32_t frame) const
{
    uint32_t score = 0;
    for (const CTextureLevel* level = Levels; level; level = level->NextInPage) {
        // A 64x64 level weighs 4096 when idle, 8192 when last used one count ago and 16384 when
        // marked used. A page without levels scores 0, so ChoosePage takes it at once.
        uint32_t area = uint32_t(level->Width) * level->Height;
        if (level->Flags & kLevelUsed)
            area *= 4;
        else if (frame - level->LastUsedFrame == 1)
            area *= 2;
        score += area;
    }
    return score;
}

// Also works for a level that NoRoom gave a page: the search finds nothing and only the level's
// fields are cleared. In the software set the block under the level is not freed here; that waits
// for ResetBlock on the whole page.
void CTexturePage::RemoveLevel(CTextureLevel* level)
{
    for (CTextureLevel** link = &Levels; *link; link = &(*link)->NextInPage)
        if (*link == level) {
            *link = level->NextInPage;
            break;
        }
    level->NextInPage = nullptr;
    level->Page = nullptr;
    level->UScale = level->VScale = 0.0f;
}

// ---- Direct3D page sets -------------------------------------------------------------------

CTexturePageSet::~CTexturePageSet()
{
    EmptyPages();
    DestroyPages(Pages);
    delete Scratch;
}

// Makes pages until the maximum or the first refusal by the device, and succeeds if at least the
// minimum came out. On failure the pages are destroyed and the count returns to 0.
bool CTexturePageSet::CreatePages(const EnginePixelFormat* format, int32_t minimum, int32_t maximum)
{
    Format = format;
    for (int32_t i = 0; i < maximum; ++i) {
        CEngineDDSurface* surface = new CEngineDDSurface(kPageSize, kPageSize, format, kEngineDDSurfaceTexture);
        if (surface->CreationFailed) {
            delete surface;
            break;
        }
        CTexturePage* page = new CTexturePage;
        page->IsDirect3D = 1;
        page->Surface = surface;
        page->DeviceTexture = surface->GetTexture();
        page->Size = kPageSize;
        page->Reciprocal = 1.0f / float(kPageSize);
        PushHead(Pages, page);
        ++PageCount;
    }
    if (PageCount < minimum) {
        LogMessage("Engine: the device made %d texture pages of the %d needed\n", PageCount, minimum);
        DestroyPages(Pages);
        PageCount = 0;
        return false;
    }
    // PackRegion composes each page here, and the finished picture is then copied to the page's
    // texture in one blit.
    Scratch = new CEngineDDSurface(kPageSize, kPageSize, format, 0);
    if (Scratch->CreationFailed) {
        delete Scratch;
        Scratch = nullptr;
        DestroyPages(Pages);
        PageCount = 0;
        return false;
    }
    return true;
}

// Finds the smallest extra reduction, 0 to 3, at which the used levels' area stays below that of
// all pages but one; with 32 pages the room is 31 pages. Chains that end early count their last
// level. If none of the four tries fits, the answer is 4.
int32_t CTexturePageSet::ChooseReduction() const
{
    const int32_t reduction = GetEngineTextureReduction();
    const int64_t room = int64_t(kPageSize) * kPageSize * (PageCount - 1);
    for (int32_t k = 0; k < 4; ++k) {
        int64_t sum = 0;
        for (const CTextureLevel* used = Used; used; used = used->NextUsed) {
            const CTextureLevel* level = used;
            for (int32_t s = 0; s < reduction + k && level->NextMip; ++s)
                level = level->NextMip;
            sum += int64_t(level->Width) * level->Height;
        }
        if (sum < room)
            return reduction + k;
    }
    return 4;
}

// First in, first out within a class pair. The flag guards the single NextQueued link: two used
// levels can lead to the same drawn level, which must be linked only once.
void CTexturePageSet::Queue(CTextureLevel* level)
{
    if (level->Flags & kLevelQueued)
        return;
    level->Flags |= kLevelQueued;
    const int32_t pair = ClassPair(level->Width, level->Height);
    level->NextQueued = nullptr;
    if (QueueTails[pair])
        QueueTails[pair]->NextQueued = level;
    else
        QueueHeads[pair] = level;
    QueueTails[pair] = level;
    ++QueuedCount;
}

// Empties every queue and gives the levels the no-room state on the page. A null page leaves them
// simply unplaced, as EmptyPages wants.
void CTexturePageSet::GiveUpQueued(CTexturePage* page)
{
    for (int32_t pair = 0; pair < kClassPairs; ++pair) {
        for (CTextureLevel* level = QueueHeads[pair]; level;) {
            CTextureLevel* next = level->NextQueued;
            level->Flags &= ~kLevelQueued;
            level->NextQueued = nullptr;
            NoRoom(level, page);
            level = next;
        }
        QueueHeads[pair] = QueueTails[pair] = nullptr;
    }
    QueuedCount = 0;
}

// Fills a region from the queues and returns 1 if it placed anything. A level of the region's own
// class pair goes first; otherwise the region is cut. A square tries halves both ways, then
// quarters. An oblong is cut only across its short side, so 128x256 tries 64x256, 32x256 and
// 16x256 but no squares; the caller tries those itself.
int32_t CTexturePageSet::PackRegion(CTexturePage* page, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w < 16 || h < 16)
        return 0;
    if (w <= kPageSize && h <= kPageSize) {
        const int32_t pair = ClassPair(w, h);
        if (CTextureLevel* level = QueueHeads[pair]) {
            QueueHeads[pair] = level->NextQueued;
            if (!QueueHeads[pair])
                QueueTails[pair] = nullptr;
            level->NextQueued = nullptr;
            level->Flags &= ~kLevelQueued;
            --QueuedCount;
            level->SetPagePosition(page, x, y, kPageSize);
            level->NextInPage = page->Levels;
            page->Levels = level;
            // Locked while its surface is loaded and copied. If no image can be loaded the level
            // still keeps its place, and nothing is copied.
            level->Flags |= kLevelLocked;
            if (!level->Surface)
                level->Load(0);
            if (level->Surface && Scratch)
                Scratch->Blit(*level->Surface, x, y);
            level->Flags &= ~kLevelLocked;
            return 1;
        }
    }
    const int32_t hw = w / 2;
    const int32_t hh = h / 2;
    if (w == h) {
        if (PackRegion(page, x, y, hw, h)) {
            // When the second half cannot be filled whole, its two squares are tried. The lower
            // one is tried only after the upper succeeded: both have the same shape and draw on
            // the same queues, so a failure of one means the other would fail too.
            if (!PackRegion(page, x + hw, y, hw, h))
                if (PackRegion(page, x + hw, y, hw, hh))
                    PackRegion(page, x + hw, y + hh, hw, hh);
            return 1;
        }
        if (PackRegion(page, x, y, w, hh)) {
            if (!PackRegion(page, x, y + hh, w, hh))
                if (PackRegion(page, x, y + hh, hw, hh))
                    PackRegion(page, x + hw, y + hh, hw, hh);
            return 1;
        }
        if (PackRegion(page, x, y, hw, hh)) {
            if (PackRegion(page, x + hw, y, hw, hh))
                if (PackRegion(page, x, y + hh, hw, hh))
                    PackRegion(page, x + hw, y + hh, hw, hh);
            return 1;
        }
        return 0;
    }
    if (w > h) {
        if (PackRegion(page, x, y, w, hh)) {
            if (!PackRegion(page, x, y + hh, w, hh))
                if (PackRegion(page, x, y + hh, hw, hh))
                    PackRegion(page, x + hw, y + hh, hw, hh);
            return 1;
        }
        return 0;
    }
    if (PackRegion(page, x, y, hw, h)) {
        if (!PackRegion(page, x + hw, y, hw, h))
            if (PackRegion(page, x + hw, y, hw, hh))
                PackRegion(page, x + hw, y + hh, hw, hh);
        return 1;
    }
    return 0;
}

// Levels with a place from an earlier frame stay where they are, and only the others are queued.
// The refill loop ends when the queues are empty or each page has been refilled once.
void CTexturePageSet::PlaceFrameTextures()
{
    for (CTextureLevel* used = Used; used; used = used->NextUsed)
        LearnSize(used);
    const int32_t r = ChooseReduction();
    CTextureLevel* tooLarge = nullptr;
    for (CTextureLevel* used = Used; used; used = used->NextUsed) {
        CTextureLevel* drawn = StepDown(used, r);
        drawn->Flags |= kLevelDrawn;
        used->DrawnLevel = drawn;
        // Zero scale with a page set means there was no room last time. Detaching the level lets
        // it compete again.
        if (drawn->UScale == 0.0f && drawn->Page)
            drawn->Page->RemoveLevel(drawn);
        if (drawn->Page)
            continue;
        // A level larger than a page is never queued; it draws as a level
        // without room, as does one whose size is still unknown (no image).
        if (drawn->Width > kPageSize || drawn->Height > kPageSize || drawn->Width == 0 || drawn->Height == 0) {
            // NextQueued is free to link this list because these levels never enter a queue.
            drawn->NextQueued = tooLarge;
            tooLarge = drawn;
            continue;
        }
        Queue(drawn);
    }
    CTexturePage* refilled = nullptr;
    CTexturePage* last = nullptr;
    while (QueuedCount > 0) {
        CTexturePage* page = ChoosePage(Pages);
        if (!page) {
            // Every page has been refilled and levels are still waiting. They get the last
            // refilled page with zero scale.
            GiveUpQueued(last);
            break;
        }
        Unlink(Pages, page);
        while (CTextureLevel* level = page->Levels) {
            page->RemoveLevel(level);
            // Levels drawn this frame lose their place with the page but go back in the queue,
            // perhaps to land on this same page. The others are dropped and queued again when next
            // drawn.
            if (level->Flags & kLevelDrawn)
                Queue(level);
        }
        PackRegion(page, 0, 0, kPageSize, kPageSize);
        if (Scratch)
            page->Surface->Blit(*Scratch, 0, 0);
        PushHead(refilled, page);
        last = page;
    }
    // Back at the head of the list, the last refilled first.
    std::vector<CTexturePage*> order;
    for (CTexturePage* p = refilled; p; p = p->Next)
        order.push_back(p);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        PushHead(Pages, *it);
    for (CTextureLevel* level = tooLarge; level;) {
        CTextureLevel* next = level->NextQueued;
        level->NextQueued = nullptr;
        NoRoom(level, last ? last : Pages);
        level = next;
    }
    // Must come last, as the refill loop above tells levels to keep from levels to drop by the
    // drawn flag.
    EndPlacement(Used);
}

void CTexturePageSet::EmptyPages()
{
    for (CTexturePage* page = Pages; page; page = page->Next)
        while (CTextureLevel* level = page->Levels) {
            page->RemoveLevel(level);
            if (level->Flags & kLevelDrawn)
                Queue(level);
        }
    // Only the levels queued just above are waiting here, and a null page leaves them without a
    // place.
    GiveUpQueued(nullptr);
    EndPlacement(Used);
}

// ---- Software page set --------------------------------------------------------------------

CSoftwarePageSet::~CSoftwarePageSet()
{
    EmptyPages();
    for (CTexturePage* page = Pages; page; page = page->Next) {
        // ResetBlock deletes the children and files the root as free; Unfile then takes it off its
        // list, so no free list points at the deleted block.
        ResetBlock(page->Root);
        Unfile(page->Root);
        delete page->Root;
        page->Root = nullptr;
    }
    DestroyPages(Pages);
}

// Puts the block at the head of the free list for its class pair. Free is 1 exactly while the
// block is in a list, and Unfile relies on that to ignore blocks already taken.
void CSoftwarePageSet::File(CTextureBlock* block)
{
    const int32_t pair = ClassPair(block->Width, block->Height);
    block->Free = 1;
    block->Previous = nullptr;
    block->Next = FreeLists[pair];
    if (block->Next)
        block->Next->Previous = block;
    FreeLists[pair] = block;
}

void CSoftwarePageSet::Unfile(CTextureBlock* block)
{
    if (!block->Free)
        return;
    const int32_t pair = ClassPair(block->Width, block->Height);
    if (block->Previous)
        block->Previous->Next = block->Next;
    else
        FreeLists[pair] = block->Next;
    if (block->Next)
        block->Next->Previous = block->Previous;
    block->Previous = block->Next = nullptr;
    block->Free = 0;
}

int32_t CSoftwarePageSet::CreatePages(const EnginePixelFormat* format, int32_t count)
{
    Format = format;
    for (int32_t i = 0; i < count; ++i) {
        CEngineSurface* surface = new CEngineSurface(kPageSize, kPageSize, format);
        uint8_t* pixels = surface->Lock();
        if (!pixels) {
            delete surface;
            break;
        }
        CTexturePage* page = new CTexturePage;
        page->Surface = surface;
        // The surface is left locked, since the page keeps this pointer to its pixels.
        page->SoftwareTexels = reinterpret_cast<const uint32_t*>(pixels);
        page->Size = kPageSize;
        page->Reciprocal = 1.0f / float(kPageSize);
        CTextureBlock* root = new CTextureBlock;
        root->Page = page;
        root->Width = root->Height = uint16_t(kPageSize);
        page->Root = root;
        File(root);
        PushHead(Pages, page);
        ++PageCount;
    }
    return PageCount;
}

// Looks for the free block nearest in size, going outwards from the exact classes to larger ones.
// For 64x32 (classes 2 and 3) it tries 64x32, then 128x32, 64x64 and 128x64, and so on up to the
// largest pair, where it gives up. The block found may be too large; PlaceLevel cuts it down.
CTextureBlock* CSoftwarePageSet::FindBlock(int32_t a, int32_t b)
{
    for (int32_t i = 0; i <= 4; ++i)
        for (int32_t j = 0; j <= i; ++j) {
            const int32_t tries[2][2] = {{a - i, b - j}, {a - j, b - i}};
            for (int32_t t = 0; t < (i != j ? 2 : 1); ++t) {
                const int32_t ca = tries[t][0];
                const int32_t cb = tries[t][1];
                if (ca < 0 || cb < 0)
                    continue;
                if (CTextureBlock* block = FreeLists[ca * 5 + cb])
                    return block;
                if (ca == 0 && cb == 0)
                    return nullptr;
            }
        }
    return nullptr;
}

CTextureBlock* CSoftwarePageSet::MakeChild(CTextureBlock* parent, int32_t slot, int32_t x, int32_t y, int32_t w,
                                           int32_t h)
{
    CTextureBlock* child = new CTextureBlock;
    child->Page = parent->Page;
    child->X = uint16_t(x);
    child->Y = uint16_t(y);
    child->Width = uint16_t(w);
    child->Height = uint16_t(h);
    parent->Children[slot] = child;
    File(child);
    return child;
}

// Cuts the block until both classes match, going on with the first child while the others stay
// filed as free. A 32x32 level in a 128x64 block first makes four of 64x32, then two of 32x32, and
// takes the first. The block must be at least as large as the level in both directions.
void CSoftwarePageSet::PlaceLevel(CTextureLevel* level, CTextureBlock* block)
{
    const int32_t a = TextureSizeClass(level->Width);
    const int32_t b = TextureSizeClass(level->Height);
    for (;;) {
        // Each child was filed by MakeChild, so the one being used or cut further has to leave its
        // free list here.
        Unfile(block);
        const int32_t ba = TextureSizeClass(block->Width);
        const int32_t bb = TextureSizeClass(block->Height);
        const int32_t x = block->X, y = block->Y, w = block->Width, h = block->Height;
        if (ba == a && bb == b)
            break;
        if (ba == a) {
            MakeChild(block, 1, x, y + h / 2, w, h / 2);
            block = MakeChild(block, 0, x, y, w, h / 2);
        } else if (bb == b) {
            MakeChild(block, 2, x + w / 2, y, w / 2, h);
            block = MakeChild(block, 0, x, y, w / 2, h);
        } else {
            MakeChild(block, 3, x + w / 2, y + h / 2, w / 2, h / 2);
            MakeChild(block, 2, x + w / 2, y, w / 2, h / 2);
            MakeChild(block, 1, x, y + h / 2, w / 2, h / 2);
            block = MakeChild(block, 0, x, y, w / 2, h / 2);
        }
    }
    CTexturePage* page = block->Page;
    level->SetPagePosition(page, block->X, block->Y, kPageSize);
    level->NextInPage = page->Levels;
    page->Levels = level;
    level->Flags |= kLevelLocked;
    if (!level->Surface)
        level->Load(0);
    if (level->Surface)
        page->Surface->Blit(*level->Surface, block->X, block->Y);
    level->Flags &= ~kLevelLocked;
}

// Frees a block with everything below it. Each child is first reset, which files it if it was
// taken, then unfiled and deleted, so the parent ends up whole and free. Called on a root only
// after the page's levels were removed, since levels do not know their blocks.
void CSoftwarePageSet::ResetBlock(CTextureBlock* block)
{
    if (!block)
        return;
    for (CTextureBlock*& child : block->Children) {
        if (!child)
            continue;
        ResetBlock(child);
        Unfile(child);
        delete child;
        child = nullptr;
    }
    if (!block->Free)
        File(block);
}

void CSoftwarePageSet::PlaceFrameTextures()
{
    const int32_t r = GetEngineTextureReduction();
    // All drawn flags are set before the first eviction, so an evicted page can tell which of its
    // levels this frame still needs.
    for (CTextureLevel* used = Used; used; used = used->NextUsed) {
        LearnSize(used);
        CTextureLevel* drawn = StepDown(used, r);
        drawn->Flags |= kLevelDrawn;
        used->DrawnLevel = drawn;
        if (drawn->UScale == 0.0f && drawn->Page)
            drawn->Page->RemoveLevel(drawn);
    }
    // Each page is evicted at most once a frame; a level still without room
    // draws from texel (0, 0) with zero scale and is placed again next frame.
    CTexturePage* evicted = nullptr;
    // An eviction can throw out a level whose turn in the used list has passed, so the list is
    // walked again. This ends because every further pass needs an eviction and each page is
    // evicted at most once.
    bool again = true;
    while (again) {
        again = false;
        for (CTextureLevel* used = Used; used; used = used->NextUsed) {
            CTextureLevel* drawn = used->DrawnLevel;
            if (drawn->Page)
                continue;
            if (drawn->Width > kPageSize || drawn->Height > kPageSize || drawn->Width == 0 || drawn->Height == 0) {
                NoRoom(drawn, Pages ? Pages : evicted);
                continue;
            }
            for (;;) {
                if (CTextureBlock* block = FindBlock(TextureSizeClass(drawn->Width), TextureSizeClass(drawn->Height))) {
                    PlaceLevel(drawn, block);
                    break;
                }
                CTexturePage* page = ChoosePage(Pages);
                if (!page) {
                    NoRoom(drawn, evicted);
                    break;
                }
                while (CTextureLevel* level = page->Levels) {
                    page->RemoveLevel(level);
                    if (level->Flags & kLevelDrawn)
                        again = true;
                }
                // The page is now one free block, so the next FindBlock succeeds. Unlinking it
                // only bars a second eviction; its blocks stay in the free lists and can still be
                // filled.
                ResetBlock(page->Root);
                Unlink(Pages, page);
                PushHead(evicted, page);
            }
        }
    }
    std::vector<CTexturePage*> order;
    for (CTexturePage* p = evicted; p; p = p->Next)
        order.push_back(p);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        PushHead(Pages, *it);
    EndPlacement(Used);
}

void CSoftwarePageSet::EmptyPages()
{
    for (CTexturePage* page = Pages; page; page = page->Next) {
        while (CTextureLevel* level = page->Levels)
            page->RemoveLevel(level);
        ResetBlock(page->Root);
    }
    EndPlacement(Used);
}

// ---- The frame ----------------------------------------------------------------------------

CTextureLevel* UseTextureLevel(CTextureLevel* level, uint32_t flags)
{
    if (!level)
        return level;
    if (!(level->Flags & kLevelUsed) && (g_softwareSet || g_mainSet)) {
        level->LastUsedFrame = g_frameCounter;
        CTextureLevel** used = nullptr;
        if (g_softwareSet) {
            used = &g_softwareSet->Used;
        } else {
            if (flags & 1)
                for (CTextureLevel* l = level; l; l = l->NextMip)
                    l->Flags |= kLevelHalfTexel;
            used = (flags & 2) && g_bumpSet ? &g_bumpSet->Used : &g_mainSet->Used;
        }
        level->NextUsed = *used;
        *used = level;
        level->Flags |= kLevelUsed;
    }
    if (InLevelList(level)) {
        // Moved to the end on each use, so the levels used longest ago gather at the front of the
        // list.
        RemoveLevelFromList(level);
        AppendLevelToList(level);
    }
    return level;
}

// Call it after the frame's UseTextureLevel calls and before anything reads the places, because
// levels may move to another page here.
void PlaceFrameTextures()
{
    if (g_mainSet)
        g_mainSet->PlaceFrameTextures();
    if (g_bumpSet)
        g_bumpSet->PlaceFrameTextures();
    if (g_softwareSet)
        g_softwareSet->PlaceFrameTextures();
}

namespace {

int32_t EnumerateFormat(const platform::DDPixelFormat& format, void*)
{
    return OnEnumTextureFormat(format);
}

} // namespace

// Returns 1 when pages, cache and scratch surfaces are ready, else 0. Any earlier setup is taken
// down first, so it can be called again to change device or mode.
int32_t OpenTextureSystem(platform::Device3D* device, uint32_t stageCount, uint16_t engineFlags, int32_t minimumMip)
{
    ResetTexturePages();
    TextureSystemState& t = GetTextureSystem();
    const int32_t software = (engineFlags & kEngineFlagSoftware) ? 1 : 0;
    // On a switch between software and hardware, surfaces made for the other mode are dropped and
    // loaded again when next needed. A negative LastSoftware means there was no earlier mode.
    if (t.LastSoftware >= 0 && t.LastSoftware != software)
        for (CTextureLevel* level = t.LevelHead; level; level = level->Next)
            if (!(level->Flags & kLevelLocked))
                level->DropSurface();
    t.LastSoftware = software;
    t.Device = device;
    t.StageCount = stageCount;
    t.EngineFlags = engineFlags;
    t.MinimumMip = minimumMip;
    t.Found4444 = t.Found8888 = 0;
    t.BumpAvailable = 0;
    t.BumpFormat = EnginePixelFormat{};
    t.ScratchFormat.SetFromMasks(0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 32);
    if (software) {
        t.TextureFormat.SetFromMasks(0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 32);
        g_softwareSet = new CSoftwarePageSet;
        g_softwareSet->CreatePages(&t.TextureFormat, 24);
    } else {
        t.TextureFormat = EnginePixelFormat{};
        if (!device)
            return 0;
        device->EnumTextureFormats(EnumerateFormat, nullptr);
        if (!t.Found4444 && !t.Found8888) {
            LogMessage("Engine: the device offers no 4-4-4-4 or 8-8-8-8 texture format\n");
            return 0;
        }
        if (t.BumpAvailable && (engineFlags & (kEngineFlagTextureOp1 | kEngineFlagTextureOp2))) {
            // Made before the main set, which goes on taking pages until it has 512 or the device
            // refuses. This set needs exactly two.
            g_bumpSet = new CTexturePageSet;
            if (!g_bumpSet->CreatePages(&t.BumpFormat, 2, 2)) {
                // ResetTexturePages returns at once while this is 0, so it is set first to have
                // the half-built sets deleted.
                g_pagesSetUp = 1;
                ResetTexturePages();
                return 0;
            }
        }
        g_mainSet = new CTexturePageSet;
        if (!g_mainSet->CreatePages(&t.TextureFormat, 32, 512)) {
            g_pagesSetUp = 1;
            ResetTexturePages();
            return 0;
        }
    }
    // Opened only now that the texture format is settled. The cache keeps the pointer, which stays
    // valid because the format belongs to the texture system's state.
    GetTextureCache().Open(&t.TextureFormat);
    t.ScratchA = new CEngineSurface(kScratchSide, kScratchSide, &t.ScratchFormat);
    t.ScratchB = new CEngineSurface(kScratchSide, kScratchSide, &t.ScratchFormat);
    g_pagesSetUp = 1;
    return 1;
}

void ResetTexturePages()
{
    if (!g_pagesSetUp)
        return;
    TextureSystemState& t = GetTextureSystem();
    delete t.ScratchA;
    delete t.ScratchB;
    t.ScratchA = t.ScratchB = nullptr;
    // The device lets go of the page textures before the sets that own them are deleted.
    if (t.Device && !(t.EngineFlags & kEngineFlagSoftware))
        for (uint32_t stage = 0; stage < t.StageCount; ++stage)
            t.Device->SetTexture(stage, 0);
    // The set destructors detach the levels in their pages and clear their used lists, so the
    // level objects must still exist at this point.
    delete g_mainSet;
    delete g_bumpSet;
    delete g_softwareSet;
    g_mainSet = g_bumpSet = nullptr;
    g_softwareSet = nullptr;
    // No level keeps a place in a page that is gone (levels without room
    // name a page without being in its list).
    for (CTextureLevel* level = t.LevelHead; level; level = level->Next) {
        level->Page = nullptr;
        level->NextInPage = nullptr;
        level->NextUsed = nullptr;
        level->NextQueued = nullptr;
        level->UScale = level->VScale = 0.0f;
        level->Flags &= ~(kLevelUsed | kLevelDrawn | kLevelQueued);
    }
    GetTextureCache().Close();
    g_pagesSetUp = 0;
}
