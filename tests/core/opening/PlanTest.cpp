/*
 * Checks the value semantics of PlanDeApertura: deComandos gives a plan holding a command list,
 * sinEnfoque one holding an optional tty, and an accessor returns null when the plan is of the
 * other case. Equality is tested over a table of pairs that vary the case, the commands and the
 * tty. No plan is carried out, so the executables and ttys named need not exist.
 */
#include "core/opening/Plan.hpp"

#include <gtest/gtest.h>

namespace tessary {
namespace {

const ComandoDeApertura abrir{"/usr/bin/open", {"-a", "Terminal"}};

TEST(PlanDeApertura, AccessorsAnswerOnlyForTheirOwnCase) {
    const auto plan = PlanDeApertura::deComandos({abrir});
    // An assertion that stops the test, because the next line dereferences the pointer.
    ASSERT_NE(plan.comandos(), nullptr);
    EXPECT_EQ(*plan.comandos(), std::vector<ComandoDeApertura>{abrir});
    EXPECT_EQ(plan.noSePuedeEnfocar(), nullptr);

    const auto sin = PlanDeApertura::sinEnfoque("pts/3");
    EXPECT_EQ(sin.comandos(), nullptr);
    ASSERT_NE(sin.noSePuedeEnfocar(), nullptr);
    EXPECT_EQ(sin.noSePuedeEnfocar()->tty, "pts/3");
}

TEST(PlanDeApertura, EqualityComparesCaseAndPayload) {
    struct Caso {
        const char* nombre;
        PlanDeApertura a;
        PlanDeApertura b;
        bool iguales;
    };
    const ComandoDeApertura otroEjecutable{"/usr/bin/osascript", {"-a", "Terminal"}};
    const ComandoDeApertura otrosArgs{"/usr/bin/open", {"-a", "iTerm"}};
    // The last two rows guard the subtle differences: an empty tty string is not the same as no
    // tty, and a plan with no commands differs from one without a tty, although both carry
    // nothing.
    const Caso casos[] = {
        {"empty command lists", PlanDeApertura::deComandos({}), PlanDeApertura::deComandos({}),
         true},
        {"same commands", PlanDeApertura::deComandos({abrir, otrosArgs}),
         PlanDeApertura::deComandos({abrir, otrosArgs}), true},
        {"commands in another order", PlanDeApertura::deComandos({abrir, otrosArgs}),
         PlanDeApertura::deComandos({otrosArgs, abrir}), false},
        {"other executable", PlanDeApertura::deComandos({abrir}),
         PlanDeApertura::deComandos({otroEjecutable}), false},
        {"other args", PlanDeApertura::deComandos({abrir}), PlanDeApertura::deComandos({otrosArgs}),
         false},
        {"one command more", PlanDeApertura::deComandos({abrir}),
         PlanDeApertura::deComandos({abrir, abrir}), false},
        {"both without tty", PlanDeApertura::sinEnfoque(std::nullopt),
         PlanDeApertura::sinEnfoque(std::nullopt), true},
        {"same tty", PlanDeApertura::sinEnfoque("ttys003"), PlanDeApertura::sinEnfoque("ttys003"),
         true},
        {"tty against none", PlanDeApertura::sinEnfoque("pts/3"),
         PlanDeApertura::sinEnfoque(std::nullopt), false},
        {"other tty", PlanDeApertura::sinEnfoque("pts/3"), PlanDeApertura::sinEnfoque("pts/4"),
         false},
        {"empty tty against none", PlanDeApertura::sinEnfoque(""),
         PlanDeApertura::sinEnfoque(std::nullopt), false},
        {"different cases", PlanDeApertura::deComandos({}),
         PlanDeApertura::sinEnfoque(std::nullopt), false},
    };
    for (const auto& c : casos) {
        // Both directions are compared, so an operator that looked at only one side would be
        // caught.
        EXPECT_EQ(c.a == c.b, c.iguales) << c.nombre;
        EXPECT_EQ(c.b == c.a, c.iguales) << c.nombre;
    }
}

} // namespace
} // namespace tessary
