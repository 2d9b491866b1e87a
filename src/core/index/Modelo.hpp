#pragma once
// The values the session index hands to the rest of the program.

#include "core/CasosDe.hpp"
#include "core/index/PromptsPlegados.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

using Instante = std::chrono::system_clock::time_point;

// A file time as an Instante. The clock's ticks (nanoseconds) end in 2262 and
// begin in 1677; a time outside that range is the range's end it passed, as
// the history's timestamps are, so it still sorts where it belongs.
inline Instante instanteDesdeSegundos(std::int64_t segundos, std::int64_t nanos) {
    using Rep = Instante::duration::rep;
    constexpr Rep porSegundo = Instante::duration::period::den / Instante::duration::period::num;
    static_assert(porSegundo > 0 && 1'000'000'000 % porSegundo == 0);
    Rep ticks = 0;
    if (__builtin_mul_overflow(segundos, porSegundo, &ticks) ||
        __builtin_add_overflow(ticks, nanos / (1'000'000'000 / porSegundo), &ticks)) {
        return segundos < 0 ? Instante::min() : Instante::max();
    }
    return Instante(Instante::duration(ticks));
}

enum class SessionKind { claude };
enum class LiveState { dead, idle, busy, waiting };
enum class TitleSource { aiTitle, derivedFromFirstPrompt, customTitle };
enum class IndexSource { history, transcripts, sessions, launcher, remote };

template <>
struct CasosDe<SessionKind> {
    static constexpr std::array<std::pair<SessionKind, std::string_view>, 1> lista{
        {{SessionKind::claude, "claude"}}};
};
template <>
struct CasosDe<LiveState> {
    static constexpr std::array<std::pair<LiveState, std::string_view>, 4> lista{
        {{LiveState::dead, "dead"},
         {LiveState::idle, "idle"},
         {LiveState::busy, "busy"},
         {LiveState::waiting, "waiting"}}};
};
template <>
struct CasosDe<TitleSource> {
    static constexpr std::array<std::pair<TitleSource, std::string_view>, 3> lista{
        {{TitleSource::aiTitle, "aiTitle"},
         {TitleSource::derivedFromFirstPrompt, "derivedFromFirstPrompt"},
         {TitleSource::customTitle, "customTitle"}}};
};
template <>
struct CasosDe<IndexSource> {
    static constexpr std::array<std::pair<IndexSource, std::string_view>, 5> lista{
        {{IndexSource::history, "history"},
         {IndexSource::transcripts, "transcripts"},
         {IndexSource::sessions, "sessions"},
         {IndexSource::launcher, "launcher"},
         {IndexSource::remote, "remote"}}};
};

struct Session {
    std::string titulo;
    TitleSource tituloOrigen = TitleSource::aiTitle;
    std::string cwd;
    SessionKind kind = SessionKind::claude;
    LiveState liveState = LiveState::dead;
    Instante ultimaActividad{};
    std::optional<std::int64_t> conteoPrompts;
    std::optional<std::string> ultimoPrompt;
    std::optional<std::string> sessionId;
    std::optional<std::int32_t> pid;
    // The ssh destination of the machine the session lives on; none: this one.
    std::optional<std::string> maquina{};

    // "claude:" + sessionId, or + cwd when there is no sessionId; another
    // machine's session has "@" + its destination before the ':'. Derived on every read.
    std::string id() const {
        std::string r(rawValue(kind));
        if (maquina) {
            r += '@';
            r += *maquina;
        }
        r += ':';
        r += sessionId ? *sessionId : cwd;
        return r;
    }

    bool operator==(const Session&) const = default;
};

struct IndexError {
    IndexSource fuente = IndexSource::history;
    std::string mensaje;

    std::string id() const {
        std::string r(rawValue(fuente));
        r += '|';
        r += mensaje;
        return r;
    }

    bool operator==(const IndexError&) const = default;
};

struct IndexResult {
    std::vector<Session> sesiones;
    std::vector<IndexError> errores;
    // Every prompt of each session, folded for search; what BuscadorDeSesiones
    // searches besides the sessions' own texts.
    PromptsDelIndice prompts{};
    // The prompts as read, until SessionIndex::plegarPrompts makes them `prompts`.
    std::shared_ptr<const PromptsCrudos> promptsPorPlegar{};

    bool operator==(const IndexResult&) const = default;
};

} // namespace tessary
