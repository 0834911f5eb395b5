// The max-flow graph against the cases its callers rely on, every cut of
// small random graphs, and OpenCV's GCGraph on grids.

#include "face/matting/FMFgraph.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc/detail/gcgraph.hpp>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Owns one FMFgraph for a test's scope: the constructor reserves room for nodes and arcs, and the
// destructor frees it even when an ASSERT leaves the test early. Room is not content, so nodes
// must still be added with FM_Add_Node before weights or edges refer to them. The constructor uses
// EXPECT because gtest's fatal assertions cannot be used in constructors.
struct Graph
{
    FMFgraph g{};
    Graph(int nodes, int arcs) { EXPECT_EQ(FM_Alloc_Fgraph(nullptr, &g, nodes, arcs), 0); }
    ~Graph() { FM_Free_Fgraph(nullptr, &g); }
    // Bit 0 of the flags is the side of the cut, so it has a meaning only after FM_MaxFlow has
    // run. A clear bit means the source side or a free node.
    bool onSink(int i) const { return g.nodes[i].flags & 1; }
};

// cij is the capacity from i to j and cji the one back. Each Edge takes two arcs of a Graph's
// room.
struct Edge
{
    int i, j, cij, cji;
};

// The capacity of the cut that puts node i on the sink side when side[i].
int64_t cutCost(const std::vector<int>& s, const std::vector<int>& t, const std::vector<Edge>& edges,
                const std::vector<bool>& side)
{
    int64_t cost = 0;
    // A node on the sink side cuts its link from the source and pays s[i]; one on the source side
    // cuts its link to the sink and pays t[i].
    for (size_t i = 0; i < s.size(); ++i)
        cost += side[i] ? s[i] : t[i];
    for (const Edge& e : edges) {
        // Only the arc that leaves the source side is cut. With i on the source side and j on the
        // sink side the cost is cij, and cji is free.
        if (!side[e.i] && side[e.j])
            cost += e.cij;
        if (!side[e.j] && side[e.i])
            cost += e.cji;
    }
    return cost;
}

} // namespace

TEST(FmFgraph, TheCallersCases)
{
    {
        Graph one(1, 2);
        ASSERT_EQ(FM_Add_Node(&one.g), 0);
        ASSERT_EQ(FM_Set_t_Weight(&one.g, 0, 5, 3), 0);
        // Weights 5 and 3 send min(5, 3) = 3 straight through the node, and the remaining 5 - 3 =
        // 2 stays as a positive terminal, on the source's side.
        EXPECT_EQ(one.g.flow, 3);
        EXPECT_EQ(one.g.nodes[0].terminal, 2);
        // A second graph is cut here, so that the first can still take another weight before its
        // own cut.
        Graph copy(1, 2);
        FM_Add_Node(&copy.g);
        FM_Set_t_Weight(&copy.g, 0, 5, 3);
        ASSERT_EQ(FM_MaxFlow(nullptr, &copy.g), 0);
        EXPECT_FALSE(copy.onSink(0));
        ASSERT_EQ(FM_Set_t_Weight(&one.g, 0, 0, 4), 0);   // s = 2, t = 4
        // The leftover 2 from the first call joins the new source weight: min(2, 4) = 2 raises the
        // flow from 3 to 5 and leaves 2 - 4 = -2, now towards the sink.
        EXPECT_EQ(one.g.flow, 5);
        EXPECT_EQ(one.g.nodes[0].terminal, -2);
        ASSERT_EQ(FM_MaxFlow(nullptr, &one.g), 0);
        EXPECT_TRUE(one.onSink(0));
        // Without edges there is no further path, so the cut adds nothing to the flow already
        // counted by the weight calls.
        EXPECT_EQ(one.g.flow, 5);
    }
    {
        Graph two(3, 2);
        for (int k = 0; k < 3; ++k)
            FM_Add_Node(&two.g);
        FM_Set_t_Weight(&two.g, 0, 10, 0);
        FM_Set_t_Weight(&two.g, 1, 0, 10);
        ASSERT_EQ(FM_Add_Edge(&two.g, 0, 1, 4, 0), 0);
        // The two directions of an edge sit side by side: arc 0 leaves node 0, and its sister, arc
        // 1, leaves node 1.
        EXPECT_EQ(two.g.arcs[0].sister, 1);
        EXPECT_EQ(two.g.nodes[1].firstArc, 1);
        ASSERT_EQ(FM_MaxFlow(nullptr, &two.g), 0);
        // The path is limited by its edge: min(10, 4, 10) = 4. That saturates the edge and
        // separates nodes 0 and 1.
        EXPECT_EQ(two.g.flow, 4);
        EXPECT_FALSE(two.onSink(0));
        EXPECT_TRUE(two.onSink(1));
        EXPECT_FALSE(two.onSink(2));   // no weight, no edge: free, flag 0
        EXPECT_EQ(two.g.nodes[2].parent, -1);
    }
    {
        Graph full(2, 2);
        EXPECT_EQ(FM_Add_Node(&full.g), 0);
        EXPECT_EQ(FM_Add_Node(&full.g), 1);
        EXPECT_EQ(FM_Add_Node(&full.g), -1);   // full: refused, not counted
        EXPECT_EQ(full.g.nodeCount, 2u);
        EXPECT_EQ(FM_Set_t_Weight(&full.g, -1, 1, 1), -4003);
        // Index 2 is the first one past the two nodes added, so this and -1 test both ends of the
        // range.
        EXPECT_EQ(FM_Set_t_Weight(&full.g, 2, 1, 1), -4003);
        EXPECT_EQ(FM_Add_Edge(&full.g, 0, 1, 1, 1), 0);
        EXPECT_EQ(FM_Add_Edge(&full.g, 0, 1, 1, 1), -4007);   // the pair does not fit
        EXPECT_EQ(full.g.arcCount, 2u);
        // The arcs are already full here, yet the answer is -4003 and not -4007: the node indices
        // are checked before the room for arcs.
        EXPECT_EQ(FM_Add_Edge(&full.g, 0, 5, 1, 1), -4003);
    }
    {
        Graph big(81921, 2);
        // No node was added, so it is the reserved size of 81,921 that is refused, not the number
        // of nodes in use. One less is accepted below.
        EXPECT_EQ(FM_MaxFlow(nullptr, &big.g), -4007);
        Graph most(81920, 2);
        FM_Add_Node(&most.g);
        FM_Set_t_Weight(&most.g, 0, 1, 0);
        EXPECT_EQ(FM_MaxFlow(nullptr, &most.g), 0);
    }
    EXPECT_EQ(FM_MaxFlow(nullptr, nullptr), -4003);
    // A null graph gives -1, the same answer as a full one, while freeing null counts as success.
    EXPECT_EQ(FM_Add_Node(nullptr), -1);
    EXPECT_EQ(FM_Free_Fgraph(nullptr, nullptr), 0);
}

TEST(FmFgraph, SmallRandomGraphsReachTheCheapestCut)
{
    // A fixed seed gives the same graphs on each run, so the trial number in a failure message is
    // enough to find the case again.
    std::mt19937 rng(17);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 12);
        std::vector<int> s(n), t(n);
        std::vector<Edge> edges;
        for (int i = 0; i < n; ++i) {
            // About a third of the weights are zero, which gives nodes tied to one terminal or to
            // none.
            s[i] = rng() % 3 ? static_cast<int>(rng() % 50) : 0;
            t[i] = rng() % 3 ? static_cast<int>(rng() % 50) : 0;
        }
        const int m = static_cast<int>(rng() % (2 * n + 1));
        for (int k = 0; k < m; ++k) {
            // The same pair can be drawn more than once, so parallel edges occur. Self-loops are
            // dropped below.
            const int i = static_cast<int>(rng() % n), j = static_cast<int>(rng() % n);
            if (i != j)
                edges.push_back({i, j, static_cast<int>(rng() % 30), static_cast<int>(rng() % 30)});
        }
        // The room is exact, two arcs per edge. With n = 1 each draw is a self-loop, so a graph
        // with no arcs at all must work too.
        Graph g(n, 2 * static_cast<int>(edges.size()));
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(FM_Add_Node(&g.g), i);
            ASSERT_EQ(FM_Set_t_Weight(&g.g, i, s[i], t[i]), 0);
        }
        for (const Edge& e : edges)
            ASSERT_EQ(FM_Add_Edge(&g.g, e.i, e.j, e.cij, e.cji), 0);
        ASSERT_EQ(FM_MaxFlow(nullptr, &g.g), 0);
        int64_t best = INT64_MAX;
        std::vector<bool> side(n);
        // Bit i of the mask puts node i on the sink side. With at most 12 nodes there are at most
        // 4,096 cuts, few enough to try them all.
        for (uint32_t mask = 0; mask < (1u << n); ++mask) {
            for (int i = 0; i < n; ++i)
                side[i] = (mask >> i) & 1;
            best = std::min(best, cutCost(s, t, edges, side));
        }
        // By max-flow min-cut the flow must equal the cheapest cut found by trying each one.
        ASSERT_EQ(g.g.flow, best) << "trial " << trial;
        for (int i = 0; i < n; ++i)
            side[i] = g.onSink(i);
        // A right flow does not prove the flags right, so the labelling is priced as well. Where
        // several cuts tie, whichever was chosen passes.
        ASSERT_EQ(cutCost(s, t, edges, side), best) << "trial " << trial;
    }
}

namespace {

// A 4-connected grid with 16.16-like weights, built in both graphs.
void gridAgainstOpenCv(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int n = w * h;
    // Each pixel adds at most an edge to the right and one down, two arcs each, so 4 * n arcs are
    // enough.
    Graph ours(n, 4 * n);
    cv::detail::GCGraph<int> theirs(n, 4 * n);
    std::vector<int> s(n), t(n);
    std::vector<Edge> edges;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            // A blob of source preference in the middle, sink around it.
            const double r = std::hypot(x - w / 2.0, y - h / 2.0) / (std::min(w, h) / 2.0);
            // Inside the blob the source weight is 40,000 to 69,999 and the sink weight 2,000 to
            // 31,999; outside the ranges swap. The random parts keep the cut from being decided by
            // position alone.
            s[i] = static_cast<int>((r < 0.6 ? 40000 : 2000) + rng() % 30000);
            t[i] = static_cast<int>((r < 0.6 ? 2000 : 40000) + rng() % 30000);
            ASSERT_EQ(FM_Add_Node(&ours.g), i);
            theirs.addVtx();
            FM_Set_t_Weight(&ours.g, i, s[i], t[i]);
            theirs.addTermWeights(i, s[i], t[i]);
        }
    // Edges need a second pass, because they name the neighbours i + 1 and i + w, which must
    // already be nodes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            // -1 stands for a neighbour beyond the right or bottom border. In the 7 x 5 grid, node
            // 6 ends its row, so it gets only the edge down to node 13.
            for (int j : {x + 1 < w ? i + 1 : -1, y + 1 < h ? i + w : -1}) {
                if (j < 0)
                    continue;
                const int c = static_cast<int>(20000 + rng() % 40000);
                edges.push_back({i, j, c, c});
                ASSERT_EQ(FM_Add_Edge(&ours.g, i, j, c, c), 0);
                theirs.addEdges(i, j, c, c);
            }
        }
    ASSERT_EQ(FM_MaxFlow(nullptr, &ours.g), 0);
    // OpenCV returns an int. Each node passes at most its smaller weight, about 17,000 on average,
    // so 81,920 nodes give about 1.4 billion, below the int limit of 2,147,483,647.
    const int flow = theirs.maxFlow();
    EXPECT_EQ(ours.g.flow, flow) << w << "x" << h;
    std::vector<bool> side(n);
    for (int i = 0; i < n; ++i)
        side[i] = ours.onSink(i);
    // The labels are priced instead of compared with OpenCV's, since two minimum cuts of equal
    // cost may label pixels differently.
    EXPECT_EQ(cutCost(s, t, edges, side), ours.g.flow) << w << "x" << h;
}

} // namespace

TEST(FmFgraph, GridsEqualOpenCvsGraph)
{
    // Unequal sides expose a swap of width and height. The sizes then grow up to exactly the node
    // limit.
    gridAgainstOpenCv(7, 5, 1);
    gridAgainstOpenCv(40, 30, 2);
    gridAgainstOpenCv(140, 140, 3);
    gridAgainstOpenCv(320, 256, 4);   // 81,920 nodes
}
