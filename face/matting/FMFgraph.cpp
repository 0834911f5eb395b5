/*
 * Finds a maximum flow and a minimum cut by growing one search tree from the source and one from
 * the sink until an arc joins them, pushing flow along that path, and then seeking new parents for
 * the nodes the push cut off. A caller allocates a graph, adds nodes before the edges and weights
 * that name them, runs FM_MaxFlow and frees the graph. Nodes and arcs refer to each other by
 * index, and an edge is a pair of sister arcs whose residuals change in opposite directions. After
 * a successful run, bit 0 of a node's flags marks the sink side.
 */
#include "face/matting/FMFgraph.h"

#include <cstdlib>
#include <climits>
#include <cstring>

namespace {

constexpr long kBadValue = -4002;
constexpr long kNull = -4003;
constexpr long kTooLarge = -4007;
constexpr long kNoMemory = -201;

// Special parent values, all negative; a parent of 0 or more is the index of the arc that leads
// from the node to its parent.
constexpr int32_t kFree = -1;
constexpr int32_t kTerminal = -2;
constexpr int32_t kOrphan = -3;
constexpr int32_t kInfinite = 2147483647;

int32_t clampI32(int64_t v) { return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); }

// The solver over one graph record.
class Solver
{
public:
    explicit Solver(FMFgraph* g) : g_(g), n_(g->nodes), a_(g->arcs) {}

    long run()
    {
        if (!newBlock())
            return kNoMemory;
        g_->queue[0] = g_->queue[1] = g_->queue[2] = g_->queue[3] = -1;
        g_->orphanFirst = g_->orphanLast = nullptr;
        g_->time = 0;
        for (uint32_t i = 0; i < g_->nodeCount; ++i) {
            FMFgraphNode& v = n_[i];
            v.next = -1;
            v.timestamp = 0;
            v.flags &= ~7;
            // A node with terminal capacity left becomes a root, of the source tree when positive
            // and of the sink tree when negative. The others start free and join only through
            // grow.
            if (v.terminal != 0) {
                v.flags |= v.terminal < 0 ? 1 : 0;
                v.parent = kTerminal;
                v.distance = 1;
                setActive(static_cast<int32_t>(i));
            } else {
                v.parent = kFree;
            }
        }
        int32_t current = -1;
        for (;;) {
            // After a push the same node is grown again, as more paths may start from it. Its link
            // to itself, set before augment, kept setActive from queueing it meanwhile; that mark
            // is removed here, and the node is dropped if adoption freed it.
            if (current >= 0) {
                n_[current].next = -1;
                if (n_[current].parent == kFree)
                    current = -1;
            }
            if (current < 0 && (current = nextActive()) < 0) {
                // Every node outside the sink tree lies on the source side:
                // a free node that last hung in the sink tree would otherwise
                // count on the sink side and the flags would not give a
                // minimum cut.
                for (uint32_t i = 0; i < g_->nodeCount; ++i)
                    if (n_[i].parent == kFree)
                        n_[i].flags &= ~1;
                return 0;
            }
            const int32_t middle = grow(current);
            // A new time makes earlier stamps stale, so processOrphan follows a chain to its root
            // again instead of relying on a distance from before this push.
            ++g_->time;
            if (middle < 0) {
                current = -1;
                continue;
            }
            n_[current].next = current;
            augment(middle);
            if (!adopt())
                return kNoMemory;
        }
    }

private:
    bool sink(int32_t i) const { return n_[i].flags & 1; }

    void setActive(int32_t i)
    {
        // A next of 0 or more means already queued. The last node links to itself, so this test
        // holds for it too.
        if (n_[i].next >= 0)
            return;
        if (g_->queue[1] >= 0)
            n_[g_->queue[1]].next = i;
        else
            g_->queue[0] = i;
        g_->queue[1] = i;
        n_[i].next = i;
    }

    int32_t nextActive()
    {
        // Slots 2 and 3 are the queue being served, 0 and 1 the one setActive fills. When the
        // first runs out the second takes its place, so newly activated nodes wait for the next
        // round.
        for (;;) {
            int32_t i = g_->queue[2];
            if (i < 0) {
                g_->queue[2] = g_->queue[0];
                g_->queue[3] = g_->queue[1];
                g_->queue[0] = g_->queue[1] = -1;
                i = g_->queue[2];
                if (i < 0)
                    return -1;
            }
            if (n_[i].next == i)
                g_->queue[2] = g_->queue[3] = -1;
            else
                g_->queue[2] = n_[i].next;
            n_[i].next = -1;
            // A node can lose its tree while it is queued; it is dropped here, and setActive
            // queues it again if grow reaches it later.
            if (n_[i].parent != kFree)
                return i;
        }
    }

    // Grows the tree of i by its arcs; the arc from the source tree to the
    // sink tree when a path is found, else -1.
    int32_t grow(int32_t i)
    {
        const bool inSink = sink(i);
        for (int32_t a = n_[i].firstArc; a >= 0; a = a_[a].next) {
            // Flow goes from source to sink, so the source tree needs capacity from i to j, and
            // the sink tree needs it from j to i, which the sister arc holds.
            const int32_t usable = inSink ? a_[a_[a].sister].residual : a_[a].residual;
            if (usable <= 0)
                continue;
            const int32_t j = a_[a].head;
            FMFgraphNode& v = n_[j];
            if (v.parent == kFree) {
                v.flags = (v.flags & ~1) | (inSink ? 1 : 0);
                v.parent = a_[a].sister;
                v.timestamp = n_[i].timestamp;
                v.distance = n_[i].distance + 1;
                setActive(j);
            } else if (sink(j) != inSink) {
                return inSink ? a_[a].sister : a;
            } else if (static_cast<uint32_t>(v.timestamp) <= static_cast<uint32_t>(n_[i].timestamp) &&
                       v.distance > n_[i].distance) {
                // Both nodes are in one tree already; j moves under i because that shortens its
                // path to the root and its stamp is no newer than that of i.
                v.parent = a_[a].sister;
                v.timestamp = n_[i].timestamp;
                v.distance = n_[i].distance + 1;
            }
        }
        return -1;
    }

    void orphanFront(int32_t i)
    {
        n_[i].parent = kOrphan;
        FMOrphanEntry* e = takeEntry();
        e->node = i;
        e->next = g_->orphanFirst;
        g_->orphanFirst = e;
        if (!g_->orphanLast)
            g_->orphanLast = e;
    }

    void orphanRear(int32_t i)
    {
        n_[i].parent = kOrphan;
        FMOrphanEntry* e = takeEntry();
        e->node = i;
        e->next = nullptr;
        if (g_->orphanLast)
            g_->orphanLast->next = e;
        else
            g_->orphanFirst = e;
        g_->orphanLast = e;
    }

    void augment(int32_t middle)
    {
        const int32_t tail = a_[a_[middle].sister].head, head = a_[middle].head;
        // The smallest residual on the path limits the push. With 5 on the middle arc, 3 on a tree
        // arc, 7 at the source root and -4 at the sink root, 3 is pushed; the roots keep 4 and -1,
        // and the child on the used-up arc becomes an orphan.
        int32_t bottleneck = a_[middle].residual;
        int32_t i = tail;
        for (int32_t a; (a = n_[i].parent) != kTerminal; i = a_[a].head)
            bottleneck = a_[a_[a].sister].residual < bottleneck ? a_[a_[a].sister].residual : bottleneck;
        bottleneck = n_[i].terminal < bottleneck ? n_[i].terminal : bottleneck;
        for (i = head; n_[i].parent != kTerminal; i = a_[n_[i].parent].head)
            bottleneck = a_[n_[i].parent].residual < bottleneck ? a_[n_[i].parent].residual : bottleneck;
        bottleneck = -n_[i].terminal < bottleneck ? -n_[i].terminal : bottleneck;

        a_[a_[middle].sister].residual += bottleneck;
        a_[middle].residual -= bottleneck;
        for (i = tail;;) {
            // The parent arc points up towards the root while flow comes down from the source, so
            // the sister loses capacity here. In the sink tree below flow climbs, and the parent
            // arc itself loses it.
            const int32_t a = n_[i].parent;
            if (a == kTerminal)
                break;
            a_[a].residual += bottleneck;
            a_[a_[a].sister].residual -= bottleneck;
            if (a_[a_[a].sister].residual == 0)
                orphanFront(i);
            i = a_[a].head;
        }
        n_[i].terminal -= bottleneck;
        if (n_[i].terminal == 0)
            orphanFront(i);
        for (i = head;;) {
            const int32_t a = n_[i].parent;
            if (a == kTerminal)
                break;
            a_[a_[a].sister].residual += bottleneck;
            a_[a].residual -= bottleneck;
            if (a_[a].residual == 0)
                orphanFront(i);
            i = a_[a].head;
        }
        n_[i].terminal += bottleneck;
        if (n_[i].terminal == 0)
            orphanFront(i);
        g_->flow += bottleneck;
    }

    // Handles one orphan at a time: it is cut off from the rest of the list, and the children that
    // processOrphan appends are worked through before the next one is taken up.
    bool adopt()
    {
        while (FMOrphanEntry* first = g_->orphanFirst) {
            FMOrphanEntry* rest = first->next;
            first->next = nullptr;
            while (FMOrphanEntry* e = g_->orphanFirst) {
                g_->orphanFirst = e->next;
                const int32_t i = static_cast<int32_t>(e->node);
                giveBack(e);
                // The tail must be cleared with the list, or orphanRear would append behind an
                // entry that has already gone back to the free list.
                if (!g_->orphanFirst)
                    g_->orphanLast = nullptr;
                processOrphan(i);
                if (failed_)
                    return false;
            }
            g_->orphanFirst = rest;
        }
        return true;
    }

    // Seeks the neighbour in the same tree that has capacity on the connecting arc and the
    // shortest chain to a root. Without one, the node becomes free and its children become orphans
    // in turn.
    void processOrphan(int32_t i)
    {
        const bool inSink = sink(i);
        const int32_t time = g_->time;
        int32_t best = -1, bestDistance = kInfinite;
        auto capacity = [&](int32_t a0) { return inSink ? a_[a0].residual : a_[a_[a0].sister].residual; };
        for (int32_t a0 = n_[i].firstArc; a0 >= 0; a0 = a_[a0].next) {
            if (capacity(a0) <= 0)
                continue;
            int32_t j = a_[a0].head;
            if (sink(j) != inSink || n_[j].parent == kFree)
                continue;
            int64_t d = 0;
            for (;;) {
                // A node stamped in this round is known to reach a root, so its stored distance
                // ends the walk early.
                if (n_[j].timestamp == time) {
                    d += n_[j].distance;
                    break;
                }
                const int32_t a = n_[j].parent;
                ++d;
                if (a == kTerminal) {
                    n_[j].timestamp = time;
                    n_[j].distance = 1;
                    break;
                }
                // A chain that ends in an orphan has no root for now. This also rules out
                // descendants of i, which is itself marked as an orphan, and so prevents cycles.
                if (a == kOrphan) {
                    d = kInfinite;
                    break;
                }
                j = a_[a].head;
            }
            if (d >= kInfinite)
                continue;
            if (d < bestDistance) {
                best = a0;
                bestDistance = static_cast<int32_t>(d);
            }
            // Stamps the chain just walked so that later walks can stop there. For j, k and a
            // root, d is 3: j gets 3 and k gets 2, while the root already has 1, and i would get
            // 4.
            int32_t mark = static_cast<int32_t>(d);
            for (j = a_[a0].head; n_[j].timestamp != time; j = a_[n_[j].parent].head) {
                n_[j].timestamp = time;
                n_[j].distance = mark--;
            }
        }
        if (best >= 0) {
            n_[i].parent = best;
            n_[i].timestamp = time;
            n_[i].distance = bestDistance + 1;
            return;
        }
        n_[i].parent = kFree;
        for (int32_t a0 = n_[i].firstArc; a0 >= 0; a0 = a_[a0].next) {
            const int32_t j = a_[a0].head;
            const int32_t a = n_[j].parent;
            if (sink(j) != inSink || a == kFree)
                continue;
            // A neighbour that could reach i again is made active, since i is now free to be grown
            // into from it.
            if (capacity(a0) > 0)
                setActive(j);
            if (a != kTerminal && a != kOrphan && a_[a].head == i) {
                orphanRear(j);
                if (failed_)
                    return;
            }
        }
    }

    // Orphan entries: blocks of node-capacity entries, the first one the
    // block's link.
    bool newBlock()
    {
        // Entry 0 only links the blocks, so at least 2 are needed for one usable entry.
        const size_t count = g_->nodeCapacity > 1 ? g_->nodeCapacity : 2;
        auto* block = static_cast<FMOrphanEntry*>(std::malloc(count * sizeof(FMOrphanEntry)));
        if (!block)
            return false;
        block[0].node = -1;
        block[0].next = g_->blocks;
        g_->blocks = block;
        for (size_t k = 1; k < count; ++k) {
            block[k].next = g_->freeEntries;
            g_->freeEntries = &block[k];
        }
        return true;
    }

    FMOrphanEntry* takeEntry()
    {
        // Returning the spare entry lets augment finish without a null check; adopt sees failed_
        // after its next orphan and ends the run.
        if (!g_->freeEntries && !newBlock()) {
            failed_ = true;
            return &spare_;
        }
        FMOrphanEntry* e = g_->freeEntries;
        g_->freeEntries = e->next;
        return e;
    }

    void giveBack(FMOrphanEntry* e)
    {
        if (e == &spare_)
            return;
        e->next = g_->freeEntries;
        g_->freeEntries = e;
    }

    FMFgraph* g_;
    FMFgraphNode* n_;
    FMFgraphArc* a_;
    bool failed_ = false;
    FMOrphanEntry spare_{};
};

void freeBlocks(FMFgraph* g)
{
    // Entry 0 holds the link to the previous block, so it is read before the block is freed. The
    // list heads point into these blocks and are cleared with them.
    for (FMOrphanEntry* b = g->blocks; b;) {
        FMOrphanEntry* previous = b[0].next;
        std::free(b);
        b = previous;
    }
    g->blocks = nullptr;
    g->freeEntries = nullptr;
    g->orphanFirst = g->orphanLast = nullptr;
}

bool validNode(const FMFgraph* g, int32_t i) { return i >= 0 && static_cast<uint32_t>(i) < g->nodeCount; }

} // namespace

// Overwrites the record without releasing its old arrays, so a graph in use goes through
// FM_Free_Fgraph first. When only one array could be allocated it stays in the record for that
// function to free.
long FM_Alloc_Fgraph(void*, FMFgraph* graph, int32_t nodeCapacity, int32_t arcCapacity)
{
    if (!graph)
        return kNull;
    *graph = FMFgraph{};
    if (nodeCapacity < 0 || arcCapacity < 0)
        return kBadValue;
    graph->nodeCapacity = static_cast<uint32_t>(nodeCapacity);
    graph->arcCapacity = arcCapacity;
    // A capacity of 0 still allocates one element, so a null pointer here means that memory ran
    // out.
    graph->nodes = static_cast<FMFgraphNode*>(std::calloc(nodeCapacity > 0 ? nodeCapacity : 1, sizeof(FMFgraphNode)));
    graph->arcs = static_cast<FMFgraphArc*>(std::calloc(arcCapacity > 0 ? arcCapacity : 1, sizeof(FMFgraphArc)));
    return graph->nodes && graph->arcs ? 0 : kNoMemory;
}

int32_t FM_Add_Node(FMFgraph* graph)
{
    if (!graph || !graph->nodes || graph->nodeCount >= graph->nodeCapacity)
        return -1;
    const int32_t i = static_cast<int32_t>(graph->nodeCount++);
    FMFgraphNode& v = graph->nodes[i];
    v.firstArc = -1;
    v.parent = -1;
    v.next = -1;
    return i;
}

long FM_Add_Edge(FMFgraph* graph, int32_t i, int32_t j, int32_t capIJ, int32_t capJI)
{
    if (!graph || !graph->arcs || !validNode(graph, i) || !validNode(graph, j))
        return kNull;
    if (int64_t{graph->arcCount} + 2 > graph->arcCapacity)
        return kTooLarge;
    // Both arcs take neighbouring slots, so the third edge gets 4 and 5, and each goes to the
    // front of its own tail node's list.
    const int32_t a = static_cast<int32_t>(graph->arcCount), b = a + 1;
    graph->arcCount += 2;
    FMFgraphArc* arcs = graph->arcs;
    arcs[a] = {j, graph->nodes[i].firstArc, b, capIJ};
    graph->nodes[i].firstArc = a;
    arcs[b] = {i, graph->nodes[j].firstArc, a, capJI};
    graph->nodes[j].firstArc = b;
    return 0;
}

long FM_Set_t_Weight(FMFgraph* graph, int32_t node, int32_t source, int32_t sink)
{
    if (!graph || !graph->nodes || !validNode(graph, node))
        return kNull;
    int64_t s = source, t = sink;
    const int64_t d = graph->nodes[node].terminal;
    if (d > 0)
        s += d;
    else
        t -= d;
    // The smaller amount can pass straight from source to sink through the node, so it counts as
    // flow at once and only the difference is stored. Weights 10 and 4 add 4 and leave 6; a
    // further 0 and 9 add 6 and leave -3.
    graph->flow += s < t ? s : t;
    graph->nodes[node].terminal = clampI32(s - t);
    return 0;
}

long FM_MaxFlow(void*, FMFgraph* graph)
{
    if (!graph || !graph->nodes)
        return kNull;
    if (graph->nodeCapacity < 1 || graph->nodeCapacity > static_cast<uint32_t>(FM_FGRAPH_MAX_NODES))
        return kTooLarge;
    // The trees are rebuilt on each call, but flow and residuals are not reset, so a repeated call
    // goes on from the previous result.
    Solver solver(graph);
    const long code = solver.run();
    // A failed run gives up its orphan blocks but keeps nodes and arcs; after a success the blocks
    // stay until FM_Free_Fgraph.
    if (code != 0)
        freeBlocks(graph);
    return code;
}

// Accepts a partly allocated graph. The record is cleared at the end, so a second call frees only
// null pointers.
long FM_Free_Fgraph(void*, FMFgraph* graph)
{
    if (!graph)
        return 0;
    freeBlocks(graph);
    std::free(graph->nodes);
    std::free(graph->arcs);
    *graph = FMFgraph{};
    return 0;
}
