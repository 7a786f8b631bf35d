#include "app/engine/ThinFigures.h"

#include "app/engine/PictureRows.h"

namespace {

static_assert(static_cast<int>(Cell::White) == 0 && static_cast<int>(Cell::Black) == 1,
              "a figure byte's cell is whether it is not 0");

class FigureRows final : public PictureRows {
public:
    FigureRows(const FigureBytes& figures, std::uint8_t* out, KeptValue kept)
        : figures_(figures), out_(out), kept_(kept) {}

    void Fill(std::size_t row, Cell* cells, std::size_t width) override {
        const std::uint8_t* in = figures_.At(static_cast<int>(row), 0);
        const std::ptrdiff_t step = figures_.columnStride;
        if (step == 1) {
#pragma GCC unroll 8
            for (std::size_t x = 0; x < width; ++x) cells[x] = static_cast<Cell>(in[x] != 0);
            return;
        }
        for (std::size_t x = 0; x < width; ++x, in += step) cells[x] = static_cast<Cell>(*in != 0);
    }

    void Put(std::size_t row, const Cell* cells, std::size_t width) override {
        std::uint8_t* out = out_ + row * width;
        if (kept_ == KeptValue::One) {
#pragma GCC unroll 8
            for (std::size_t x = 0; x < width; ++x) out[x] = cells[x] == Cell::Black;
            return;
        }
        const std::uint8_t* in = figures_.At(static_cast<int>(row), 0);
        const std::ptrdiff_t step = figures_.columnStride;
        for (std::size_t x = 0; x < width; ++x, in += step)
            out[x] = cells[x] == Cell::Black ? *in : 0;
    }

private:
    FigureBytes figures_;
    std::uint8_t* out_;
    KeptValue kept_;
};

}  // namespace

int ThinFigures(const FigureBytes& figures, std::uint8_t* out, KeptValue kept, int threads,
                ThinningProgress* progress, Edge edge) {
    FigureRows rows(figures, out, kept);
    return ThinRows(rows, figures.width, figures.height, threads, progress, MachinePlan(), edge);
}

std::size_t ThinFiguresBytes(int width, int height) {
    return ThinningBytes(width, height);
}
