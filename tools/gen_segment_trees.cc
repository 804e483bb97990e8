// Generates lumo/detect/segment_trees.cc: for each arc length n = 7 to 12 an
// exact decision tree for the segment test, written out as nested conditionals.
//
// Usage: gen_segment_trees TRAINING.pgm OUTPUT.cc
//
// A ring pixel is brighter (v > c + t), darker (v < c - t) or similar. A tree
// node tests one ring pixel three ways, or only "brighter?" or only "darker?"
// when the other distinction cannot change the answer any more. The tree is
// grown from the root, tracking what each ring pixel can still be; a branch
// ends as soon as the outcome is certain for every labelling it still
// admits, so the trees agree with the literal test on all 3^16 labellings.
//
// Which pixel to test is chosen greedily to keep the number of ring reads low
// on natural images: the training image supplies the labelling of every
// centre at threshold 20, and each candidate is scored by the shortest
// possible remaining proof (arc to confirm, or arcs to break) that its
// outcome leaves each labelling. Where no training labelling reaches a node,
// the pixel lying on the most still-possible arcs is tested.
//
// The output depends only on this program and the training image, so it can
// be regenerated and compared byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "lumo/detect/ring.h"

namespace {

constexpr int kTrainingThreshold = 20;
constexpr int kFirstN = 7;
constexpr int kLastN = 12;


using Mask = std::uint32_t;  // one bit per ring pixel, bit k for pixel k

int popcount(Mask m) { return __builtin_popcount(m); }

// ---------------------------------------------------------------------------
// Training input

struct Grey {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
};

// Raw 8-bit PGM (P5, maxval 255): all the generator needs.
Grey read_pgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    auto skip_space_and_comments = [&in]() {
        for (int c = in.peek(); c != EOF; c = in.peek()) {
            if (c == '#') {
                std::string comment;
                std::getline(in, comment);
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                in.get();
            } else {
                break;
            }
        }
    };
    std::string magic;
    in >> magic;
    if (magic != "P5") throw std::runtime_error(path + " is not a raw PGM (P5) file");
    Grey image;
    int maxval = 0;
    skip_space_and_comments();
    in >> image.width;
    skip_space_and_comments();
    in >> image.height;
    skip_space_and_comments();
    in >> maxval;
    if (!in || in.get() == EOF) throw std::runtime_error(path + ": bad PGM header");
    if (maxval != 255) throw std::runtime_error(path + ": only maxval 255 is supported");
    // Bounded so the pixel buffer below cannot be absurdly large.
    if (image.width < 7 || image.height < 7 || image.width > 16384 || image.height > 16384)
        throw std::runtime_error(path + ": image size out of range");
    image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    in.read(reinterpret_cast<char*>(image.pixels.data()), static_cast<std::streamsize>(image.pixels.size()));
    if (!in) throw std::runtime_error(path + ": file ends inside the pixel data");
    return image;
}

// A ring labelling: which pixels are brighter, which darker; weight = number
// of training centres that have it.
struct Sample {
    Mask brighter;
    Mask darker;
    std::int64_t weight;
};

std::vector<Sample> training_labellings(const Grey& image, int threshold) {
    std::map<std::pair<Mask, Mask>, std::int64_t> counts;
    for (int y = 3; y < image.height - 3; ++y)
        for (int x = 3; x < image.width - 3; ++x) {
            const int c = image.pixels[static_cast<size_t>(y) * image.width + x];
            Mask brighter = 0, darker = 0;
            for (int k = 0; k < 16; ++k) {
                const int v = image.pixels[static_cast<size_t>(y + Lumo::ring_offsets[k].y) * image.width + x + Lumo::ring_offsets[k].x];
                if (v > c + threshold) brighter |= Mask(1) << k;
                if (v < c - threshold) darker |= Mask(1) << k;
            }
            ++counts[{brighter, darker}];
        }
    std::vector<Sample> samples;
    for (const auto& entry : counts) samples.push_back({entry.first.first, entry.first.second, entry.second});
    return samples;
}

// ---------------------------------------------------------------------------
// Trees

enum Outcome { BRIGHTER = 0, DARKER = 1, SIMILAR = 2 };  // SIMILAR is also the "no" of a one-sided test
enum Kind { LEAF, THREE_WAY, BRIGHTER_ONLY, DARKER_ONLY };

struct Node {
    Kind kind = LEAF;
    bool corner = false;          // leaves
    int pixel = -1;               // tests
    int child[3] = {-1, -1, -1};  // by Outcome; one-sided tests use their own outcome and SIMILAR
};

// What is known about the ring on the way to a node. A pixel may still turn out
// brighter when its bit is in can_brighter; it is known brighter when its bit is
// in brighter. A possibility that lies on no still-possible arc is dropped, since
// it can no longer change the answer.
struct State {
    Mask can_brighter = 0xFFFF;
    Mask can_darker = 0xFFFF;
    Mask brighter = 0;
    Mask darker = 0;
    Mask tested = 0;
};

Mask bit(int k) { return Mask(1) << k; }

// Where a test on pixel k sends a labelling.
Outcome outcome_of(const Sample& s, int k, Kind kind) {
    if (kind != DARKER_ONLY && (s.brighter & bit(k))) return BRIGHTER;
    if (kind != BRIGHTER_ONLY && (s.darker & bit(k))) return DARKER;
    return SIMILAR;
}

// Fixed first levels of the n = 9..12 trees: pixel 4, then pixel 12 when 4 is
// similar. Each entry names the outcomes leading to the node (B, D, S), the
// pixel and the node kind. A fixed one-sided node must be one the tree would
// derive; a fixed three-way node may also stand where only one side still
// matters. The similar/similar position must come out as a rejection.
struct FixedNode {
    int n;
    const char* path;
    int pixel;  // -1: a not-a-corner leaf
    Kind kind;
};

const FixedNode kFixedNodes[] = {
    {9, "", 4, THREE_WAY},       {9, "B", 15, THREE_WAY},      {9, "BB", 5, THREE_WAY},
    {9, "BD", 11, THREE_WAY},    {9, "BS", 8, THREE_WAY},      {9, "D", 15, THREE_WAY},
    {9, "DB", 11, THREE_WAY},    {9, "DD", 6, THREE_WAY},      {9, "DS", 8, THREE_WAY},
    {9, "S", 12, THREE_WAY},     {9, "SB", 11, BRIGHTER_ONLY}, {9, "SD", 11, DARKER_ONLY},
    {9, "SS", -1, LEAF},

    {10, "", 4, THREE_WAY},      {10, "B", 14, THREE_WAY},     {10, "BB", 6, THREE_WAY},
    {10, "BD", 7, THREE_WAY},    {10, "BS", 8, BRIGHTER_ONLY}, {10, "D", 8, THREE_WAY},
    {10, "DB", 15, THREE_WAY},   {10, "DD", 2, THREE_WAY},     {10, "DS", 14, THREE_WAY},
    {10, "S", 12, THREE_WAY},    {10, "SB", 14, BRIGHTER_ONLY}, {10, "SD", 14, DARKER_ONLY},
    {10, "SS", -1, LEAF},

    {11, "", 4, THREE_WAY},      {11, "B", 14, THREE_WAY},     {11, "BB", 7, THREE_WAY},
    {11, "BD", 7, THREE_WAY},    {11, "BS", 8, BRIGHTER_ONLY}, {11, "D", 8, THREE_WAY},
    {11, "DB", 15, THREE_WAY},   {11, "DD", 1, THREE_WAY},     {11, "DS", 13, THREE_WAY},
    {11, "S", 12, THREE_WAY},    {11, "SB", 15, BRIGHTER_ONLY}, {11, "SD", 15, DARKER_ONLY},
    {11, "SS", -1, LEAF},

    {12, "", 4, THREE_WAY},      {12, "B", 14, THREE_WAY},     {12, "BB", 7, THREE_WAY},
    {12, "BD", 7, THREE_WAY},    {12, "BS", 10, BRIGHTER_ONLY}, {12, "D", 9, THREE_WAY},
    {12, "DB", 1, THREE_WAY},    {12, "DD", 0, THREE_WAY},     {12, "DS", 13, DARKER_ONLY},
    {12, "S", 12, THREE_WAY},    {12, "SB", 0, BRIGHTER_ONLY}, {12, "SD", 8, DARKER_ONLY},
    {12, "SS", -1, LEAF},
};

class TreeBuilder {
public:
    TreeBuilder(int n, const std::vector<Sample>& samples) : n_(n), samples_(samples) {
        for (int s = 0; s < 16; ++s) {
            window_[s] = 0;
            for (int i = 0; i < n; ++i) window_[s] |= bit((s + i) % 16);
        }
        for (const FixedNode& f : kFixedNodes)
            if (f.n == n) fixed_[f.path] = &f;
    }

    // Builds the whole tree; node 0 is the root.
    std::vector<Node> build() {
        nodes_.clear();
        std::vector<int> all(samples_.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
        grow(normalised(State()), all, "");
        return nodes_;
    }

private:
    // Possible arcs: no pixel on them has been ruled out for that label.
    Mask possible_starts(Mask can) const {
        Mask starts = 0;
        for (int s = 0; s < 16; ++s)
            if ((window_[s] & ~can) == 0) starts |= bit(s);
        return starts;
    }

    Mask union_of(Mask starts) const {
        Mask m = 0;
        for (int s = 0; s < 16; ++s)
            if (starts & bit(s)) m |= window_[s];
        return m;
    }

    State normalised(State st) const {
        st.can_brighter &= union_of(possible_starts(st.can_brighter));
        st.can_darker &= union_of(possible_starts(st.can_darker));
        st.brighter &= st.can_brighter;
        st.darker &= st.can_darker;
        return st;
    }

    bool has_arc(Mask m) const {
        for (int s = 0; s < 16; ++s)
            if ((window_[s] & ~m) == 0) return true;
        return false;
    }

    // A three-way test may be asked of a pixel whose one label no longer
    // matters; that outcome then counts as similar.
    State child_state(State st, int k, Outcome outcome) const {
        st.tested |= bit(k);
        if ((outcome == BRIGHTER && !(st.can_brighter & bit(k))) || (outcome == DARKER && !(st.can_darker & bit(k))))
            outcome = SIMILAR;
        if (outcome == BRIGHTER) {
            st.can_darker &= ~bit(k);
            st.brighter |= bit(k);
        } else if (outcome == DARKER) {
            st.can_brighter &= ~bit(k);
            st.darker |= bit(k);
        } else {
            st.can_brighter &= ~bit(k);
            st.can_darker &= ~bit(k);
        }
        return normalised(st);
    }

    static Kind kind_at(const State& st, int k) {
        const bool b = (st.can_brighter & bit(k)) != 0, d = (st.can_darker & bit(k)) != 0;
        return b && d ? THREE_WAY : b ? BRIGHTER_ONLY : DARKER_ONLY;
    }

    // Fewest pixels whose reading breaks every possible arc starting in
    // `starts`, using only pixels in `usable` (unread, and not of the arcs'
    // label in this labelling). Arcs all have length n on a 16-cycle: pick the
    // breaking pixel of one arc, cut the circle there, and the rest is an
    // interval cover solved greedily (rightmost usable pixel of the first
    // unbroken arc).
    int fewest_breakers(Mask starts, Mask usable) {
        if (starts == 0) return 0;
        const Mask key = starts << 16 | usable;
        const auto hit = breaker_cache_.find(key);
        if (hit != breaker_cache_.end()) return hit->second;
        const int first = __builtin_ctz(starts);
        int best = 17;
        for (int p = 0; p < 16; ++p) {
            if (!(window_[first] & usable & bit(p))) continue;
            int count = 1, last = -1;  // linear positions after the cut at p
            for (int ls = 0; ls + n_ - 1 <= 14; ++ls) {
                if (!(starts & bit((p + 1 + ls) % 16)) || last >= ls) continue;
                int q = ls + n_ - 1;
                while (q >= ls && !(usable & bit((p + 1 + q) % 16))) --q;
                if (q < ls) {
                    count = 17;  // unbreakable: the labelling holds this arc
                    break;
                }
                last = q;
                ++count;
            }
            best = std::min(best, count);
        }
        breaker_cache_.emplace(key, best);
        return best;
    }

    // Lower bound on the reads a labelling still needs below a node: all
    // unread pixels of its cheapest arc, or enough pixels to break every
    // possible arc of either label.
    int remaining_proof(const State& st, const Sample& s) {
        int best = 17;
        for (int w = 0; w < 16; ++w) {
            if ((window_[w] & ~s.brighter) == 0) best = std::min(best, popcount(window_[w] & ~st.brighter));
            if ((window_[w] & ~s.darker) == 0) best = std::min(best, popcount(window_[w] & ~st.darker));
        }
        if (best < 17) return best;
        const int break_brighter =
            fewest_breakers(possible_starts(st.can_brighter), st.can_brighter & ~st.brighter & ~s.brighter);
        const int break_darker =
            fewest_breakers(possible_starts(st.can_darker), st.can_darker & ~st.darker & ~s.darker);
        return std::max(break_brighter, break_darker);
    }

    // Number of still-possible arcs through pixel k (both labels).
    int arcs_through(const State& st, int k) const {
        int count = 0;
        const Mask sb = possible_starts(st.can_brighter), sd = possible_starts(st.can_darker);
        for (int s = 0; s < 16; ++s) {
            if ((sb & bit(s)) && (window_[s] & bit(k))) ++count;
            if ((sd & bit(s)) && (window_[s] & bit(k))) ++count;
        }
        return count;
    }

    int choose_pixel(const State& st, const std::vector<int>& here) {
        const Mask candidates = (st.can_brighter | st.can_darker) & ~st.tested;
        int best = -1;
        std::int64_t best_cost = 0;
        int best_arcs = 0;
        for (int k = 0; k < 16; ++k) {
            if (!(candidates & bit(k))) continue;
            const Kind kind = kind_at(st, k);
            const State children[3] = {child_state(st, k, BRIGHTER), child_state(st, k, DARKER),
                                       child_state(st, k, SIMILAR)};
            std::int64_t cost = 0;
            for (int i : here) {
                const Sample& s = samples_[i];
                cost += s.weight * remaining_proof(children[outcome_of(s, k, kind)], s);
            }
            const int arcs = arcs_through(st, k);
            if (best < 0 || cost < best_cost || (cost == best_cost && arcs > best_arcs)) {
                best = k;
                best_cost = cost;
                best_arcs = arcs;
            }
        }
        return best;
    }

    int add_leaf(bool corner) {
        Node leaf;
        leaf.corner = corner;
        nodes_.push_back(leaf);
        return static_cast<int>(nodes_.size()) - 1;
    }

    int grow(const State& st, const std::vector<int>& here, const std::string& path) {
        const auto fixed = fixed_.find(path);
        if (has_arc(st.brighter) || has_arc(st.darker)) {
            if (fixed != fixed_.end()) throw std::logic_error("fixed node " + path + " is a corner leaf");
            return add_leaf(true);
        }
        if (st.can_brighter == 0 && st.can_darker == 0) {
            if (fixed != fixed_.end() && fixed->second->kind != LEAF)
                throw std::logic_error("fixed node " + path + " is already decided");
            return add_leaf(false);
        }
        if (fixed != fixed_.end() && fixed->second->kind == LEAF)
            throw std::logic_error("fixed leaf " + path + " is undecided");

        const int k = fixed != fixed_.end() ? fixed->second->pixel : choose_pixel(st, here);
        Kind kind = kind_at(st, k);
        if (fixed != fixed_.end()) {
            // A fixed three-way node may stand where one side no longer matters.
            const Kind wanted = fixed->second->kind;
            if ((st.tested & bit(k)) || !((st.can_brighter | st.can_darker) & bit(k)) ||
                (wanted != kind && wanted != THREE_WAY))
                throw std::logic_error("n = " + std::to_string(n_) + ": fixed node " + path + " does not fit the tree");
            kind = wanted;
        }

        const int index = static_cast<int>(nodes_.size());
        nodes_.emplace_back();
        nodes_[index].kind = kind;
        nodes_[index].pixel = k;

        std::vector<int> split[3];
        for (int i : here) split[outcome_of(samples_[i], k, kind)].push_back(i);
        for (Outcome outcome : {BRIGHTER, DARKER, SIMILAR}) {
            if ((kind == BRIGHTER_ONLY && outcome == DARKER) || (kind == DARKER_ONLY && outcome == BRIGHTER)) continue;
            const int child = grow(child_state(st, k, outcome), split[outcome], path + "BDS"[outcome]);
            nodes_[index].child[outcome] = child;
        }
        return index;
    }

    int n_;
    const std::vector<Sample>& samples_;
    Mask window_[16];
    std::map<std::string, const FixedNode*> fixed_;
    std::unordered_map<Mask, int> breaker_cache_;
    std::vector<Node> nodes_;
};

// ---------------------------------------------------------------------------
// Figures for the banner

struct TreeFigures {
    int three_way = 0, brighter_only = 0, darker_only = 0, corner_leaves = 0, other_leaves = 0;
    double mean_reads = 0;  // per training centre
};

TreeFigures figures(const std::vector<Node>& tree, const std::vector<Sample>& samples) {
    TreeFigures f;
    for (const Node& node : tree) {
        switch (node.kind) {
            case LEAF: ++(node.corner ? f.corner_leaves : f.other_leaves); break;
            case THREE_WAY: ++f.three_way; break;
            case BRIGHTER_ONLY: ++f.brighter_only; break;
            case DARKER_ONLY: ++f.darker_only; break;
        }
    }
    std::int64_t reads = 0, centres = 0;
    for (const Sample& s : samples) {
        int at = 0, depth = 0;
        for (; tree[at].kind != LEAF; ++depth) at = tree[at].child[outcome_of(s, tree[at].pixel, tree[at].kind)];
        reads += depth * s.weight;
        centres += s.weight;
    }
    f.mean_reads = centres ? static_cast<double>(reads) / static_cast<double>(centres) : 0.0;
    return f;
}

// ---------------------------------------------------------------------------
// Code

void emit_node(std::ostream& out, const std::vector<Node>& tree, int at, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 4, ' ');
    const Node& node = tree[at];
    if (node.kind == LEAF) {
        out << indent << (node.corner ? "return true;\n" : "return false;\n");
        return;
    }
    const std::string pixel = "p[o[" + std::to_string(node.pixel) + "]]";
    if (node.kind == THREE_WAY) {
        out << indent << "if (" << pixel << " > hi) {\n";
        emit_node(out, tree, node.child[BRIGHTER], depth + 1);
        out << indent << "} else if (" << pixel << " < lo) {\n";
        emit_node(out, tree, node.child[DARKER], depth + 1);
    } else if (node.kind == BRIGHTER_ONLY) {
        out << indent << "if (" << pixel << " > hi) {\n";
        emit_node(out, tree, node.child[BRIGHTER], depth + 1);
    } else {
        out << indent << "if (" << pixel << " < lo) {\n";
        emit_node(out, tree, node.child[DARKER], depth + 1);
    }
    out << indent << "} else {\n";
    emit_node(out, tree, node.child[SIMILAR], depth + 1);
    out << indent << "}\n";
}

const char* const kBanner =
    "// Generated by tools/gen_segment_trees.cc -- do not edit.\n"
    "//\n"
    "// Inputs: tools/gen_segment_trees.cc and samples/rocket.pgm (the ring labelling\n"
    "// of every examined centre at threshold 20 orders the tests). Regenerate from\n"
    "// the top of the source tree with:\n"
    "//   cmake -S . -B build && cmake --build build --target gen_segment_trees &&\n"
    "//   build/gen_segment_trees samples/rocket.pgm lumo/detect/segment_trees.cc\n"
    "//\n"
    "// Exact decision trees for the segment test, n = 7 to 12: for every threshold\n"
    "// t >= 0 each agrees with the literal test on all 3^16 labellings of the ring.\n"
    "// For t < 0 a ring pixel can be brighter and darker at once, which no tree\n"
    "// node can follow, so the scans run the literal test instead.\n"
    "// p points at the centre, o[k] is the element offset of ring pixel k, hi and\n"
    "// lo are c + t and c - t. Each ring pixel is read at most once per centre.\n";

const char* const kScan =
    "// Every pixel at least 3 from each edge, in raster order.\n"
    "template <class Tree>\n"
    "void scan(int n, const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {\n"
    "    if (threshold < 0) {\n"
    "        segment_test_literal(n, image, corners, threshold);\n"
    "        return;\n"
    "    }\n"
    "    const int width = image.size().x, height = image.size().y;\n"
    "    if (width <= 6 || height <= 6) return;\n"
    "    // Each ring lies inside the image: the bytes between a view's rows are\n"
    "    // never read.\n"
    "    int offsets[16];\n"
    "    ring_element_offsets(ring_row_stride(image), offsets);\n"
    "    // Above 255 every comparison already has its final outcome, and c + t\n"
    "    // can no longer overflow.\n"
    "    const int t = std::min(threshold, 255);\n"
    "    for (int y = 3; y < height - 3; ++y) {\n"
    "        const unsigned char* row = image[y];\n"
    "        for (int x = 3; x < width - 3; ++x) {\n"
    "            const unsigned char* centre = row + x;\n"
    "            if (Tree::is_corner(centre, offsets, *centre + t, *centre - t)) corners.push_back(ImageRef(x, y));\n"
    "        }\n"
    "    }\n"
    "}\n";

std::string generate(const std::vector<Sample>& samples) {
    std::ostringstream out;
    out << kBanner << "//\n";
    std::vector<std::vector<Node>> trees;
    for (int n = kFirstN; n <= kLastN; ++n) {
        trees.push_back(TreeBuilder(n, samples).build());
        const TreeFigures f = figures(trees.back(), samples);
        char line[200];
        std::snprintf(line, sizeof line,
                      "// n = %2d: %5d three-way, %5d brighter-only, %5d darker-only nodes, %5d corner and\n"
                      "//         %5d not-a-corner leaves; %.3f ring reads per centre on the training image.\n",
                      n, f.three_way, f.brighter_only, f.darker_only, f.corner_leaves, f.other_leaves, f.mean_reads);
        out << line;
    }
    out << "#include \"lumo/detect/segment_trees.h\"\n\n"
        << "#include <algorithm>\n\n"
        << "#include \"lumo/detect/ring.h\"\n"
        << "#include \"lumo/detect/segment_literal.h\"\n\n"
        << "// The trees must be inlined into the scans; they are far above the\n"
        << "// compiler's usual size limit.\n"
        << "#if defined(__GNUC__)\n"
        << "#define LUMO_TREE_INLINE inline __attribute__((always_inline))\n"
        << "#else\n"
        << "#define LUMO_TREE_INLINE inline\n"
        << "#endif\n\n"
        << "namespace Lumo {\nnamespace Internal {\n\nnamespace {\n\n";
    for (int n = kFirstN; n <= kLastN; ++n) {
        out << "struct Tree" << n << " {\n"
            << "    static LUMO_TREE_INLINE bool is_corner(const unsigned char* p, const int* o, int hi, int lo) {\n";
        emit_node(out, trees[n - kFirstN], 0, 2);
        out << "    }\n};\n\n";
    }
    out << kScan << "\n}  // namespace\n";
    for (int n = kFirstN; n <= kLastN; ++n) {
        out << "\nbool is_corner_tree_" << n
            << "(const unsigned char* centre, const int offsets[16], int brighter_bound, int darker_bound) {\n"
            << "    return Tree" << n << "::is_corner(centre, offsets, brighter_bound, darker_bound);\n}\n\n"
            << "void segment_test_tree_" << n
            << "(const BasicImage<unsigned char>& image, std::vector<ImageRef>& corners, int threshold) {\n"
            << "    scan<Tree" << n << ">(" << n << ", image, corners, threshold);\n}\n";
    }
    out << "\n}  // namespace Internal\n}  // namespace Lumo\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: gen_segment_trees TRAINING.pgm OUTPUT.cc\n";
        return 1;
    }
    try {
        const std::vector<Sample> samples = training_labellings(read_pgm(argv[1]), kTrainingThreshold);
        const std::string code = generate(samples);
        // Written only when complete, so a failed run leaves the old file alone.
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << code;
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "gen_segment_trees: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
