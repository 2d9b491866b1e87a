// The login item on macOS: the main application registered with the
// ServiceManagement framework's main-app service.

#include "app/platform/ArranqueAlIniciarSesion.hpp"

#import <Foundation/Foundation.h>
#import <ServiceManagement/ServiceManagement.h>

#include <memory>
#include <string>

namespace tessary::app {

namespace {

std::string descripcion(NSError* error) {
    const char* texto = error.localizedDescription.UTF8String;
    return texto != nullptr ? std::string(texto) : std::string("unknown error");
}

class ArranqueMacOS final : public ArranqueAlIniciarSesion {
public:
    EstadoDeArranque estado() const override {
        if (@available(macOS 13.0, *)) {
            @autoreleasepool {
                switch (SMAppService.mainAppService.status) {
                case SMAppServiceStatusEnabled:
                    return EstadoDeArranque::activado;
                case SMAppServiceStatusRequiresApproval:
                    // Registered, but the user has not allowed it (or took
                    // it back) in System Settings: it will not run.
                    return EstadoDeArranque::desactivado;
                case SMAppServiceStatusNotRegistered:
                case SMAppServiceStatusNotFound:
                    return EstadoDeArranque::noRegistrado;
                }
                return EstadoDeArranque::ilegible;
            }
        }
        return EstadoDeArranque::noRegistrado;
    }

    std::expected<void, std::string> registrar() override {
        if (@available(macOS 13.0, *)) {
            @autoreleasepool {
                NSError* error = nil;
                if ([SMAppService.mainAppService registerAndReturnError:&error]) {
                    return {};
                }
                if (error.code == kSMErrorAlreadyRegistered &&
                    SMAppService.mainAppService.status == SMAppServiceStatusEnabled) {
                    return {};
                }
                return std::unexpected("Could not register Tessary as a login item: " +
                                       descripcion(error));
            }
        }
        return std::unexpected(std::string(
            "Could not register Tessary as a login item: this needs macOS 13 or later"));
    }

    std::expected<void, std::string> desregistrar() override {
        if (@available(macOS 13.0, *)) {
            @autoreleasepool {
                // Nothing registered: already off.
                if (SMAppService.mainAppService.status == SMAppServiceStatusNotRegistered) {
                    return {};
                }
                NSError* error = nil;
                if ([SMAppService.mainAppService unregisterAndReturnError:&error]) {
                    return {};
                }
                return std::unexpected("Could not remove Tessary from the login items: " +
                                       descripcion(error));
            }
        }
        return {};
    }
};

} // namespace

std::shared_ptr<ArranqueAlIniciarSesion> arranqueDelSistema() {
    return std::make_shared<ArranqueMacOS>();
}

} // namespace tessary::app
