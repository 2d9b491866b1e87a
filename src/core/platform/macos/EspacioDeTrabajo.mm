#include "core/platform/EspacioDeTrabajo.hpp"

#import <AppKit/AppKit.h>
#import <UniformTypeIdentifiers/UniformTypeIdentifiers.h>

namespace tessary::espacio {

namespace {

NSString* cadena(std::string_view texto) {
    return [[NSString alloc] initWithBytes:texto.data()
                                    length:texto.size()
                                  encoding:NSUTF8StringEncoding];
}

} // namespace

bool hayAplicacion(std::string_view identificador) {
    @autoreleasepool {
        NSString* id = cadena(identificador);
        if (id == nil || id.length == 0) {
            return false;
        }
        // The workspace documents this lookup as safe from any thread; the
        // index and the terminal catalogue call it off the main thread.
        return [[NSWorkspace sharedWorkspace] URLForApplicationWithBundleIdentifier:id] != nil;
    }
}

std::optional<std::string> manejadorDeGuiones() {
    @autoreleasepool {
        if (@available(macOS 12.0, *)) {
            UTType* tipo = [UTType typeWithIdentifier:@"com.apple.terminal.shell-script"];
            if (tipo == nil) {
                return std::nullopt;
            }
            NSURL* aplicacion =
                [[NSWorkspace sharedWorkspace] URLForApplicationToOpenContentType:tipo];
            if (aplicacion == nil) {
                return std::nullopt;
            }
            NSString* id = [NSBundle bundleWithURL:aplicacion].bundleIdentifier;
            const char* utf8 = id.UTF8String;
            if (utf8 == nullptr || *utf8 == '\0') {
                return std::nullopt;
            }
            return std::string(utf8);
        }
        // Before macOS 12 the workspace has no content-type lookup: no handler is known.
        return std::nullopt;
    }
}

} // namespace tessary::espacio
