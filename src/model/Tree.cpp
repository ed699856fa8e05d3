#include "model/Tree.h"

#include "model/Saturating.h"
#include "model/SortByName.h"
#include "model/SortByStatistic.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <exception>
#include <span>

CTree::~CTree() {
    delete m_pRoot;
}

void CTree::Clear() {
    delete m_pRoot;
    m_pRoot = nullptr;
    m_FileArena.Clear();
    m_bDeferBranchCounts = false;
}

CTreeNode* CTree::NewNode(const FolderInfo& data) {
    return new CTreeNode(data);
}

void CTree::Link(CTreeNode* parent, CTreeNode* child) {
    if (m_bDeferBranchCounts)
        parent->AppendChild(child);
    else
        parent->AddChild(child);
}

void CTree::CountBranches() {
    m_bDeferBranchCounts = false;
    // Pre-order with a stack of its own, then backwards: every node comes
    // after all of its subtree, which has been summed into it by then.
    std::vector<CTreeNode*> order;
    std::vector<CTreeNode*> pending;
    if (m_pRoot != nullptr)
        pending.push_back(m_pRoot);
    while (!pending.empty()) {
        CTreeNode* node = pending.back();
        pending.pop_back();
        order.push_back(node);
        node->m_nBranchCount = 0;
        for (CTreeNode* child = node->m_lstChildren.back(); child != nullptr;
             child = node->m_lstChildren.Previous(child))
            pending.push_back(child);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        CTreeNode* node = *it;
        if (!node->m_lstChildren.empty())
            ++node->m_nBranchCount;
        if (node->m_pParent != nullptr)
            node->m_pParent->m_nBranchCount += node->m_nBranchCount;
    }
}

CTreeIterator CTree::InsertParent(const FolderInfo& data, const CTreeIterator& position) {
    CTreeNode* node = NewNode(data);
    CTreeNode* below = position.GetNode();
    node->m_pParent = below->m_pParent;
    Link(node, below);
    if (node->m_pParent == nullptr)
        m_pRoot = node;
    return CTreeIterator(node);
}

CTreeIterator CTree::InsertChild(const CTreeIterator& parent, const FolderInfo& data) {
    if (parent.GetNode() == nullptr)
        return InsertRoot(data);
    CTreeNode* node = NewNode(data);
    Link(parent.GetNode(), node);
    return CTreeIterator(node);
}

CTreeIterator CTree::InsertRoot(const FolderInfo& data) {
    CTreeNode* node = NewNode(data);
    if (m_pRoot != nullptr)
        Link(node, m_pRoot);
    m_pRoot = node;
    return CTreeIterator(node);
}

CSortableTree::~CSortableTree() {
    m_vAllNodes.clear();
    m_vAllNodes.shrink_to_fit();
}

void CSortableTree::Clear() {
    m_vAllNodes.clear();
    m_Totals = {};
    CTree::Clear();
    m_ChildArena.Clear();
}

CSortableTreeNode& CSortableTree::Sortable(const CTreeIterator& it) {
    return *it.GetNode();
}

namespace {

std::size_t RoomFor(std::size_t children) {
    return children == 0 ? 0 : std::bit_ceil(children);
}

CTreeNode** NewChildArray(CArena& arena, std::size_t room) {
    return static_cast<CTreeNode**>(arena.Allocate(room * sizeof(CTreeNode*), alignof(CTreeNode*)));
}

} // namespace

void CSortableTree::AppendToChildren(CSortableTreeNode& parent, CTreeNode* child) {
    // An array has at least the room of its count (a removal leaves more),
    // so only a count that fills its room needs a new one.
    const std::size_t count = parent.m_nChildren;
    if (count == RoomFor(count)) {
        CTreeNode** moved = NewChildArray(m_ChildArena, RoomFor(count + 1));
        std::copy_n(parent.m_pChildren, count, moved);
        parent.m_pChildren = moved;
    }
    parent.m_pChildren[count] = child;
    ++parent.m_nChildren;
}

void CSortableTree::FillChildren(CSortableTreeNode& node, CArena& arena) {
    std::size_t count = 0;
    for (CTreeNode* child = node.m_lstChildren.front(); child != nullptr;
         child = child->m_pNextSibling)
        ++count;
    if (RoomFor(count) > RoomFor(node.m_nChildren))
        node.m_pChildren = NewChildArray(arena, RoomFor(count));
    node.m_nChildren = static_cast<std::uint32_t>(count);
    CTreeNode** at = node.m_pChildren;
    for (CTreeNode* child : node.m_lstChildren)
        *at++ = child;
}

CTreeNode* CSortableTree::NewNode(const FolderInfo& data) {
    auto* node = new CTreeNode(data);
    m_vAllNodes.push_back(node);
    CountNode(node->m_Info, 1);
    return node;
}

void CSortableTree::CountNode(TreeTotals& totals, const FolderInfo& info, int sign) {
    const auto add = [sign](std::uint64_t& total, std::uint64_t value) {
        total = sign > 0 ? total + value : total - std::min(total, value);
    };
    if (info.IsWalked())
        add(totals.m_nWalked, 1);
    else
        add(totals.m_vUnwalked[static_cast<std::size_t>(info.m_nUnwalked)], 1);
    add(totals.m_nFiles, info.m_nFileCount);
}

void CSortableTree::Link(CTreeNode* parent, CTreeNode* child) {
    CTree::Link(parent, child);
    AppendToChildren(*parent, child);
}

CTreeIterator CSortableTree::AdoptChild(const CTreeIterator& parent,
                                        std::unique_ptr<CSortableTreeNode> node) {
    CSortableTreeNode* adopted = node.release();
    m_vAllNodes.push_back(adopted);
    CountNode(adopted->m_Info, 1);
    if (parent.GetNode() == nullptr) {
        if (m_pRoot != nullptr)
            Link(adopted, m_pRoot);
        m_pRoot = adopted;
    } else {
        Link(parent.GetNode(), adopted);
    }
    return CTreeIterator(adopted);
}

CTreeIterator CSortableTree::AdoptSubtree(const CTreeIterator& parent,
                                          std::unique_ptr<CSortableTreeNode> node) {
    const std::size_t threads =
        AdoptThreadsFor(static_cast<std::size_t>(std::max(0, node->m_nBranchCount)),
                        std::thread::hardware_concurrency());
    return AdoptSubtreeOn(parent, std::move(node), threads);
}

std::size_t CSortableTree::AdoptThreadsFor(std::size_t branches, std::size_t onlineCores) {
    return std::clamp<std::size_t>(std::min(onlineCores, branches / kBranchesPerAdoptThread), 1,
                                   kMaxSortThreads);
}

CTreeIterator CSortableTree::AdoptSubtreeOn(const CTreeIterator& parent,
                                            std::unique_ptr<CSortableTreeNode> node,
                                            std::size_t threads) {
    CSortableTreeNode* top = node.get();
    // The top's array first: linking it to its parent may make it the
    // parent of the old root, which then joins its array last.
    FillChildren(*top);
    const CTreeIterator adopted = AdoptChild(parent, std::move(node));
    if (threads > 1) {
        ListSubtreeOn(*top, std::min(threads, kMaxSortThreads));
        return adopted;
    }
    // The rest of the subtree, in pre-order, with a stack of its own: it may
    // be any number of levels deep.
    std::vector<CTreeNode*> pending;
    for (CTreeNode* child = top->m_lstChildren.back(); child != nullptr;
         child = top->m_lstChildren.Previous(child))
        pending.push_back(child);
    while (!pending.empty()) {
        CTreeNode* at = pending.back();
        pending.pop_back();
        m_vAllNodes.push_back(at);
        CountNode(at->m_Info, 1);
        FillChildren(*at);
        for (CTreeNode* child = at->m_lstChildren.back(); child != nullptr;
             child = at->m_lstChildren.Previous(child))
            pending.push_back(child);
    }
    return adopted;
}

namespace {

// A piece of a subtree's pre-order: a node listed by the calling thread, or
// the root of a subtree that a part lists whole.
struct Piece {
    CTreeNode* m_pNode;
    bool m_bWhole;
};

// A run of whole pieces, [m_nFirst, m_nEnd), that one thread lists.
struct Part {
    std::size_t m_nFirst = 0;
    std::size_t m_nEnd = 0;
    std::size_t m_nNodes = 0; // in its subtrees
    std::size_t m_nAt = 0;    // where they start in the flat list
};

// Parts per thread, so that one thread's part of a lopsided tree holds up
// no other for long.
constexpr std::size_t kPartsPerThread = 8;

void PushChildren(const CTreeNode& node, std::vector<CTreeNode*>& pending) {
    const std::span<CTreeNode*> children = node.GetChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        pending.push_back(*it);
}

} // namespace

// Listing a large tree in pre-order is a walk over every node's child list,
// each node a cache miss after the last: shared out, the misses overlap. The
// nodes above the parts are listed here; then every part's child arrays are
// filled and its nodes counted on the threads, each part gets its place in
// the flat list, and the threads list the parts there.
void CSortableTree::ListSubtreeOn(CSortableTreeNode& top, std::size_t threads) {
    // A node of more branches than a share is listed here and its children
    // looked at; a smaller one's subtree goes whole to a part.
    const std::size_t share = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::max(0, top.m_nBranchCount)) / (threads * kPartsPerThread));
    const auto whole = [share](const CTreeNode& node) {
        return static_cast<std::size_t>(std::max(0, node.m_nBranchCount)) <= share;
    };
    std::vector<Piece> pieces;
    std::vector<CTreeNode*> pending;
    PushChildren(top, pending);
    while (!pending.empty()) {
        CTreeNode* at = pending.back();
        pending.pop_back();
        pieces.push_back({at, whole(*at)});
        if (!pieces.back().m_bWhole) {
            FillChildren(*at);
            PushChildren(*at, pending);
        }
    }
    std::vector<Part> parts;
    std::size_t weight = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].m_bWhole)
            continue;
        if (parts.empty() || parts.back().m_nEnd != i || weight > share) {
            parts.push_back({i, i});
            weight = 0;
        }
        parts.back().m_nEnd = i + 1;
        weight += static_cast<std::size_t>(std::max(0, pieces[i].m_pNode->m_nBranchCount)) + 1;
    }

    std::array<CArena, kMaxSortThreads> arenas;
    std::array<TreeTotals, kMaxSortThreads> totals;
    std::array<std::exception_ptr, kMaxSortThreads> errors;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto shared = [&](auto&& list) {
        next = 0;
        RunShared(std::min(threads, parts.size()), [&](std::size_t slot) {
            try {
                for (std::size_t part;
                     !failed.load(std::memory_order_relaxed) &&
                     (part = next.fetch_add(1, std::memory_order_relaxed)) < parts.size();)
                    list(parts[part], slot);
            } catch (...) { // no memory for an array or the stack
                errors[slot] = std::current_exception();
                failed = true;
            }
        });
        for (const std::exception_ptr& error : errors)
            if (error)
                std::rethrow_exception(error);
    };
    shared([&](Part& part, std::size_t slot) {
        std::vector<CTreeNode*> below;
        for (std::size_t i = part.m_nFirst; i < part.m_nEnd; ++i) {
            below.push_back(pieces[i].m_pNode);
            while (!below.empty()) {
                CTreeNode* at = below.back();
                below.pop_back();
                ++part.m_nNodes;
                CountNode(totals[slot], at->m_Info, 1);
                FillChildren(*at, arenas[slot]);
                PushChildren(*at, below);
            }
        }
    });

    // The flat list's room, then every piece's place in it, in pre-order.
    std::size_t count = m_vAllNodes.size() + pieces.size();
    for (const Part& part : parts)
        count += part.m_nNodes - (part.m_nEnd - part.m_nFirst);
    std::size_t at = m_vAllNodes.size();
    m_vAllNodes.resize(count);
    for (std::size_t i = 0, part = 0; i < pieces.size();) {
        if (!pieces[i].m_bWhole) {
            CountNode(pieces[i].m_pNode->m_Info, 1);
            m_vAllNodes[at++] = pieces[i++].m_pNode;
            continue;
        }
        parts[part].m_nAt = at;
        at += parts[part].m_nNodes;
        i = parts[part++].m_nEnd;
    }

    shared([&](Part& part, std::size_t) {
        std::vector<CTreeNode*> below;
        std::size_t to = part.m_nAt;
        for (std::size_t i = part.m_nFirst; i < part.m_nEnd; ++i) {
            below.push_back(pieces[i].m_pNode);
            while (!below.empty()) {
                CTreeNode* node = below.back();
                below.pop_back();
                m_vAllNodes[to++] = node;
                PushChildren(*node, below);
            }
        }
    });
    for (std::size_t slot = 0; slot < threads; ++slot) {
        m_Totals.m_nWalked += totals[slot].m_nWalked;
        m_Totals.m_nFiles += totals[slot].m_nFiles;
        for (std::size_t reason = 0; reason < m_Totals.m_vUnwalked.size(); ++reason)
            m_Totals.m_vUnwalked[reason] += totals[slot].m_vUnwalked[reason];
        m_ChildArena.Adopt(std::move(arenas[slot]));
    }
}

void CSortableTree::RunShared(std::size_t threads, const std::function<void(std::size_t)>& work) {
    threads = std::clamp<std::size_t>(threads, 1, kMaxSortThreads);
    std::array<std::thread, kMaxSortThreads> helpers;
    for (std::size_t slot = 1; slot < threads; ++slot) {
        try {
            helpers[slot] = StartThread([&work, slot] { work(slot); });
        } catch (const std::exception&) {
            break; // the threads there are do the rest
        }
    }
    work(0);
    for (std::thread& helper : helpers)
        if (helper.joinable())
            helper.join();
}

CVectorIterator CSortableTree::ChildrenBegin(const CTreeIterator& parent) const {
    const std::span<CTreeNode*> children = Sortable(parent).GetChildren();
    return {children.data(), children.data() + children.size()};
}

CVectorIterator CSortableTree::ChildrenEnd(const CTreeIterator& parent) const {
    const std::span<CTreeNode*> children = Sortable(parent).GetChildren();
    return {children.data() + children.size(), children.data() + children.size()};
}

std::size_t CSortableTree::SortThreadsFor(std::size_t nodes, std::size_t onlineCores) {
    return std::clamp<std::size_t>(std::min(onlineCores, nodes / kNodesPerSortThread), 1,
                                   kMaxSortThreads);
}

void CSortableTree::SortChildren(SortKey key) {
    SortChildrenOn(key, SortThreadsFor(m_vAllNodes.size(), std::thread::hardware_concurrency()));
}

void CSortableTree::SortChildrenOn(SortKey key, std::size_t threads) {
    if (!IsValidSortKey(key))
        return;
    // The vectors are independent, and the flat list holds every node once:
    // threads take runs of it in turn, so that one folder with a huge vector
    // does not keep the others waiting behind a fixed share.
    constexpr std::size_t kRun = 1024;
    const std::size_t count = m_vAllNodes.size();
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::array<std::exception_ptr, kMaxSortThreads> errors;
    // `key` by value: were its address taken, the check above would read a
    // key from outside the enumeration from memory, which the undefined
    // behaviour checker rejects.
    const auto work = [&, key](std::size_t slot) {
        try {
            for (std::size_t begin;
                 !failed.load(std::memory_order_relaxed) &&
                 (begin = next.fetch_add(kRun, std::memory_order_relaxed)) < count;) {
                const std::size_t end = std::min(count, begin + kRun);
                for (std::size_t i = begin; i < end; ++i)
                    SortByStatistic(m_vAllNodes[i]->GetChildren(), key, false);
            }
        } catch (...) { // no memory for a large vector's keys: the caller hears of it
            errors[slot] = std::current_exception();
            failed = true;
        }
    };
    RunShared(std::min(threads, (count + kRun - 1) / kRun), work);
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

std::thread CSortableTree::StartThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

void CSortableTree::SortList(SortKey key, bool lowerFirst) {
    if (!IsValidSortKey(key))
        return;
    SortByStatistic(m_vAllNodes, key, lowerFirst);
}

void CSortableTree::SortChildrenByName(const CNameCollation& collation, bool descending) {
    for (CTreeNode* node : m_vAllNodes)
        SortByName(node->GetChildren(), collation, false, descending, false);
}

void CSortableTree::SortListByName(const CNameCollation& collation, bool descending,
                                   bool lowerFirst) {
    SortByName(m_vAllNodes, collation, true, descending, lowerFirst);
}

CTreeIterator CSortableTree::FindNode(const FolderInfo* folder) const {
    const auto found =
        std::find_if(m_vAllNodes.begin(), m_vAllNodes.end(),
                     [folder](const CTreeNode* node) { return &node->m_Info == folder; });
    return CTreeIterator(found != m_vAllNodes.end() ? *found : nullptr);
}

void CSortableTree::ReplaceSubtree(const CTreeIterator& at, CSortableTree& fresh) {
    CTreeNode* node = at.GetNode();
    CTreeNode* source = fresh.m_pRoot;
    if (node == nullptr || source == nullptr)
        return;

    // The ancestors lose the old figures and gain the new ones.
    const FolderInfo& now = source->m_Info;
    const std::uint64_t oldSize = node->m_Info.m_nSize;
    const std::uint64_t oldUsed = node->m_Info.m_nUsedSize;
    const std::int32_t branchDelta = source->m_nBranchCount - node->m_nBranchCount;
    for (CTreeNode* above = node->m_pParent; above != nullptr; above = above->m_pParent) {
        FolderInfo& info = above->m_Info;
        info.m_nSize = SaturatingAdd(info.m_nSize - std::min(info.m_nSize, oldSize), now.m_nSize);
        info.m_nUsedSize =
            SaturatingAdd(info.m_nUsedSize - std::min(info.m_nUsedSize, oldUsed), now.m_nUsedSize);
        above->m_nBranchCount += branchDelta;
        info.m_nLastChange = std::max(info.m_nLastChange, now.m_nLastChange);
    }

    // The old subtree goes; the node keeps its record's name, parent and icon.
    for (CTreeNode* child = node->m_lstChildren.front(); child != nullptr;) {
        CTreeNode* next = child->m_pNextSibling;
        delete child;
        child = next;
    }
    node->m_lstChildren.clear();
    node->m_Info.m_nFileCount = now.m_nFileCount;
    node->m_Info.m_nFolderCount = now.m_nFolderCount;
    node->m_Info.m_nSize = now.m_nSize;
    node->m_Info.m_nUsedSize = now.m_nUsedSize;
    node->m_Info.m_nFilesSize = now.m_nFilesSize;
    node->m_Info.m_nFilesUsedSize = now.m_nFilesUsedSize;
    node->m_Info.m_nLastChange = now.m_nLastChange;
    node->m_Info.m_nUnwalked = now.m_nUnwalked;
    node->m_Info.m_nUnwalkedError = now.m_nUnwalkedError;
    node->m_Info.m_bIncomplete = now.m_bIncomplete;
    node->m_Info.m_pFiles = now.m_pFiles;
    m_FileArena.Adopt(std::move(fresh.m_FileArena));
    node->m_nBranchCount = source->m_nBranchCount;

    // The fresh root's children move under the node, in their order. Linked
    // by hand: AddChild would count a first child into the branch counts,
    // which hold the fresh subtree's already.
    for (CTreeNode* child = source->m_lstChildren.front(); child != nullptr;) {
        CTreeNode* next = child->m_pNextSibling;
        child->m_pParent = node;
        child->m_Info.m_pParent = &node->m_Info;
        node->m_lstChildren.push_back(child);
        child = next;
    }
    source->m_lstChildren.clear();
    source->m_nChildren = 0;
    // The moved nodes' arrays lie in the fresh tree's arena: they stay theirs.
    m_ChildArena.Adopt(std::move(fresh.m_ChildArena));
    fresh.Clear();
    RestoreScanOrder();
}

void CSortableTree::RestoreScanOrder() {
    m_vAllNodes.clear();
    m_Totals = {};
    if (m_pRoot == nullptr)
        return;
    // Pre-order over the child lists, which keep the order of insertion.
    std::vector<CTreeNode*> stack{m_pRoot};
    while (!stack.empty()) {
        CTreeNode* node = stack.back();
        stack.pop_back();
        m_vAllNodes.push_back(node);
        CountNode(node->m_Info, 1);
        auto& sortable = *node;
        FillChildren(sortable);
        const std::span<CTreeNode*> children = sortable.GetChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
}
