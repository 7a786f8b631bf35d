#include "app/engine/SmallPieces.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "app/engine/Neighbourhood.h"
#include "image/Cimg.h"

// The pieces are found a row at a time, as runs of pixels of one colour
// joined to the runs of the row above that they touch (a union-find over
// the pieces of the runs). A piece that no run of a row continues is
// complete: small, it is recoloured at once from the runs it keeps; a piece
// that reaches the size (or, for holes, the edge) is big and keeps no runs.
// A small piece spans fewer rows than it has pixels, so the memory is that
// of a few rows of runs, whatever the picture's height.

namespace {

struct Run {
    int first;  // columns first .. last
    int last;
    int piece;
};

struct Stretch {
    int y;
    int first;
    int last;
};

struct Piece {
    int parent;
    int touched;  // the last row with a run of the piece
    std::uint64_t size;
    bool big;
    std::vector<Stretch> stretches;  // while small
};

struct Rule {
    bool black;           // the colour of the pieces
    bool eightConnected;  // else 4
    bool edgeIsBig;       // a piece touching the picture's edge is kept
    std::uint64_t fewerThan;
};

class PieceFinder {
public:
    PieceFinder(Cimg& store, const Rule& rule)
        : store_(store),
          rule_(rule),
          width_(static_cast<int>(store.GetWidth())),
          height_(static_cast<int>(store.GetHeight())) {}

    void Run() {
        for (int y = 0; y < height_; ++y) {
            RowRuns(y);
            JoinRows(y);
            CloseUntouched(y);
            std::swap(above_, row_);
        }
        row_.clear();
        CloseUntouched(height_);
    }

private:
    bool IsOfColour(std::uint8_t red) const { return (red == kBlack) == rule_.black; }

    void RowRuns(int y) {
        row_.clear();
        const std::uint8_t* red = store_.Row(y) + 2;
        int x = 0;
        while (x < width_) {
            while (x < width_ && !IsOfColour(red[3 * x])) ++x;
            if (x == width_) break;
            const int first = x;
            while (x < width_ && IsOfColour(red[3 * x])) ++x;
            row_.push_back({first, x - 1, -1});
        }
    }

    // Each run joins the pieces of the runs above it that it touches, or
    // starts a piece of its own.
    void JoinRows(int y) {
        const int reach = rule_.eightConnected ? 1 : 0;
        std::size_t from = 0;
        for (::Run& run : row_) {
            while (from < above_.size() && above_[from].last < run.first - reach) ++from;
            for (std::size_t i = from; i < above_.size() && above_[i].first <= run.last + reach;
                 ++i) {
                const int piece = Find(above_[i].piece);
                run.piece = run.piece < 0 ? piece : Join(run.piece, piece, y);
            }
            if (run.piece < 0) run.piece = NewPiece();
            AddRun(run, y);
        }
        // Every run names its piece's root, so the pieces joined into another
        // are named by nothing and can be used again.
        for (::Run& run : row_) run.piece = Find(run.piece);
        for (const int joined : joined_) free_.push_back(joined);
        joined_.clear();
    }

    void AddRun(const ::Run& run, int y) {
        Piece& piece = pieces_[static_cast<std::size_t>(run.piece)];
        piece.touched = y;
        if (piece.big) return;
        piece.size += static_cast<std::uint64_t>(run.last - run.first + 1);
        const bool atEdge = y == 0 || y == height_ - 1 || run.first == 0 || run.last == width_ - 1;
        if (piece.size >= rule_.fewerThan || (rule_.edgeIsBig && atEdge)) {
            MakeBig(piece);
        } else {
            piece.stretches.push_back({y, run.first, run.last});
        }
    }

    // The pieces of the runs above that no run of row y continued are
    // complete.
    void CloseUntouched(int y) {
        for (const ::Run& run : above_) {
            Piece& piece = pieces_[static_cast<std::size_t>(run.piece)];
            if (piece.touched >= y) continue;
            piece.touched = y;  // closed once, however many runs it had above
            if (!piece.big) Recolour(piece);
            piece.stretches.clear();
            free_.push_back(run.piece);
        }
    }

    void Recolour(const Piece& piece) {
        const std::uint8_t v = rule_.black ? kWhite : kBlack;
        for (const Stretch& stretch : piece.stretches) {
            std::uint8_t* row = store_.Row(stretch.y);
            std::fill(row + 3 * stretch.first, row + 3 * (stretch.last + 1), v);
        }
    }

    static void MakeBig(Piece& piece) {
        piece.big = true;
        piece.stretches.clear();
        piece.stretches.shrink_to_fit();
    }

    int NewPiece() {
        int id;
        if (!free_.empty()) {
            id = free_.back();
            free_.pop_back();
        } else {
            id = static_cast<int>(pieces_.size());
            pieces_.emplace_back();
        }
        Piece& piece = pieces_[static_cast<std::size_t>(id)];
        piece.parent = id;
        piece.touched = -1;
        piece.size = 0;
        piece.big = false;
        piece.stretches.clear();
        return id;
    }

    int Find(int id) {
        while (pieces_[static_cast<std::size_t>(id)].parent != id) {
            Piece& piece = pieces_[static_cast<std::size_t>(id)];
            piece.parent = pieces_[static_cast<std::size_t>(piece.parent)].parent;
            id = piece.parent;
        }
        return id;
    }

    // Joins two roots; the one with more runs kept takes the other's.
    int Join(int a, int b, int y) {
        if (a == b) return a;
        if (pieces_[static_cast<std::size_t>(a)].stretches.size() <
            pieces_[static_cast<std::size_t>(b)].stretches.size())
            std::swap(a, b);
        Piece& into = pieces_[static_cast<std::size_t>(a)];
        Piece& from = pieces_[static_cast<std::size_t>(b)];
        from.parent = a;
        into.touched = from.touched = y;
        joined_.push_back(b);
        if (into.big || from.big || into.size + from.size >= rule_.fewerThan) {
            MakeBig(into);
            MakeBig(from);
            return a;
        }
        into.size += from.size;
        into.stretches.insert(into.stretches.end(), from.stretches.begin(), from.stretches.end());
        from.stretches.clear();
        return a;
    }

    Cimg& store_;
    Rule rule_;
    int width_;
    int height_;
    std::vector<::Run> above_;
    std::vector<::Run> row_;
    std::vector<Piece> pieces_;
    std::vector<int> free_;
    std::vector<int> joined_;
};

void RecolourSmallPieces(Cimg& store, const Rule& rule) {
    if (rule.fewerThan <= 1 || store.GetWidth() == 0 || store.GetHeight() == 0) return;
    store.MakePrivate24Bit();
    PieceFinder(store, rule).Run();
}

}  // namespace

void RemoveSmallObjects(Cimg& store, std::uint64_t minSize) {
    RecolourSmallPieces(store, Rule{true, true, false, minSize});
}

void FillSmallHoles(Cimg& store, std::uint64_t areaThreshold) {
    RecolourSmallPieces(store, Rule{false, false, true, areaThreshold});
}
