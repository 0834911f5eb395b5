#pragma once

// The matting's max-flow graph: nodes and arcs in two flat arrays addressed
// by index, i32 capacities (the callers use 16.16 fixed point), and a solver
// with two search trees, one grown from the source and one from the sink,
// kept between augmentations and repaired by adopting orphans. After a solve
// each node's sink flag (bit 0 of its flags) tells its side of a minimum
// cut: 1 for the nodes of the sink tree, 0 for all others (free nodes
// included, whichever tree they last hung in).
//
// Use: FM_Alloc_Fgraph, one FM_Add_Node per pixel, FM_Set_t_Weight per node,
// FM_Add_Edge per neighbour pair, FM_MaxFlow, read the flags,
// FM_Free_Fgraph (also after a failure). Codes: 0; -4003 a null graph or a
// node that was never added; -4007 a graph over 81,920 nodes or an edge
// beyond the arc capacity; -201 no memory.

#include <cstdint>

constexpr int32_t FM_FGRAPH_MAX_NODES = 81920;

struct FMFgraphNode
{
    int32_t firstArc;    // -1 when none
    int32_t parent;      // arc to the parent; -1 free, -2 terminal, -3 orphan
    int32_t next;        // next active node; -1 inactive; itself when last
    int32_t distance;    // to the terminal, valid when timestamp is current
    int32_t terminal;    // > 0 capacity from the source, < 0 to the sink
    int32_t timestamp;
    int32_t flags;       // bit 0: sink flag
};

struct FMFgraphArc
{
    int32_t head;
    int32_t next;        // next arc of the same tail; -1 ends the list
    int32_t sister;      // the reverse arc
    int32_t residual;
};

struct FMOrphanEntry
{
    int64_t node;
    FMOrphanEntry* next;
};

struct FMFgraph
{
    uint32_t nodeCount;
    uint32_t arcCount;
    FMFgraphNode* nodes;
    FMFgraphArc* arcs;
    uint32_t nodeCapacity;
    int32_t arcCapacity;
    int32_t queue[4];    // first and last of queue 1 (appended to), of queue 0 (taken from)
    int32_t time;
    int64_t flow;        // cancelled terminal weights plus every augmentation
    FMOrphanEntry* orphanFirst;
    FMOrphanEntry* orphanLast;
    FMOrphanEntry* freeEntries;
    FMOrphanEntry* blocks;   // each block's first entry links to the previous block
};

// Zeroes the record and allocates both arrays, zero-filled; -4002 for a
// negative capacity.
long FM_Alloc_Fgraph(void* memContext, FMFgraph* graph, int32_t nodeCapacity, int32_t arcCapacity);
// The new node's index; -1 for a null graph or a full one (nothing counted).
int32_t FM_Add_Node(FMFgraph* graph);
// Arc 2k from i to j with the first capacity and 2k + 1 back with the
// second, sisters, each at the front of its tail's list. -4007 when the pair
// does not fit (nothing added).
long FM_Add_Edge(FMFgraph* graph, int32_t i, int32_t j, int32_t capIJ, int32_t capJI);
// Adds terminal weights: the smaller of the two (with what the node held)
// counts as flow at once, the node keeps the difference (limited to the i32
// range).
long FM_Set_t_Weight(FMFgraph* graph, int32_t node, int32_t source, int32_t sink);
// The maximum flow into graph->flow and the sink flags of a minimum cut.
long FM_MaxFlow(void* memContext, FMFgraph* graph);
// Frees the arrays and the orphan blocks and zeroes the record; null is ignored.
long FM_Free_Fgraph(void* memContext, FMFgraph* graph);
