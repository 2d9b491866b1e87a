#pragma once
// Where the prompts' displays wait, as read, until they are folded: end to
// end in large blocks that the runs holding them share. Blocks past the first
// are asked for in large pages where the system has them: faulting in the
// tens of megabytes of a long history page by small page cost more than
// copying them (bench/RESULTS.md).

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tessary {

class BloqueDePrompts {
public:
    explicit BloqueDePrompts(std::size_t capacidad);
    ~BloqueDePrompts();
    BloqueDePrompts(const BloqueDePrompts&) = delete;
    BloqueDePrompts& operator=(const BloqueDePrompts&) = delete;

    std::size_t libres() const { return capacidad_ - usados_; }
    // `s` copied after what it holds; there must be room.
    const char* anadir(std::string_view s);

private:
    char* datos_ = nullptr;
    std::size_t usados_ = 0;
    std::size_t capacidad_ = 0;
    void* mapa_ = nullptr; // when mapped: the mapping, of mapaBytes_
    std::size_t mapaBytes_ = 0;
};

using BloquesDePrompts = std::vector<std::shared_ptr<const BloqueDePrompts>>;

// One per reading thread: the blocks its runs' displays go to.
class ArenaDePrompts {
public:
    ArenaDePrompts() = default;
    // One writer per block: an arena is never copied.
    ArenaDePrompts(const ArenaDePrompts&) = delete;
    ArenaDePrompts& operator=(const ArenaDePrompts&) = delete;
    ArenaDePrompts(ArenaDePrompts&&) = default;
    ArenaDePrompts& operator=(ArenaDePrompts&&) = default;

    // `s` copied into the arena; the block holding it is added to `duenos`
    // unless it is already their last.
    const char* guardar(std::string_view s, BloquesDePrompts& duenos);

private:
    std::shared_ptr<BloqueDePrompts> actual_; // none yet: the first is the small one
};

} // namespace tessary
