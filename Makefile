# dimmelborg: `make run` builds and starts the game, `make test` builds and runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
PREFIX ?= /usr/local

.PHONY: all deps build run test test-sound soak check-release check-format check-tidy check-layers format bench bench-window fuzz fuzz-build clean web serve-web windows

all: build

# The packages each target needs, by purpose (tools/install-deps lists the sets): make deps
# installs SETS, by default what building and running need.
INSTALL_DEPS := @bash tools/install-deps
SETS ?= build
deps:
	$(INSTALL_DEPS) $(SETS)

build:
	$(INSTALL_DEPS) build
	@$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@$(CMAKE) --build build/release -j $(JOBS)

# Into PREFIX (default /usr/local), under DESTDIR when it is set; uninstall removes what the
# last install put there.
.PHONY: install uninstall package
install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install build/release

uninstall:
	DESTDIR="$(DESTDIR)" $(CMAKE) --build build/release --target uninstall

# The Debian package, built with Debian's hardening flags: build/package/package/*.deb.
package:
	$(INSTALL_DEPS) package
	@eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  $(CMAKE) -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	    -DDIM_STRIP_MODULE=ON -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS="$$CPPFLAGS $$CXXFLAGS" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$LDFLAGS" -DCMAKE_MODULE_LINKER_FLAGS="$$LDFLAGS" >/dev/null
	@$(CMAKE) --build build/package -j $(JOBS)
	@cd build/package && cpack -G DEB >/dev/null
	@ls build/package/package/*.deb

run: build
	./build/release/dimmelborg $(ARGS)

# The messages marked with tr() into po/dimmelborg.pot, merged into each po/LANG.po.
.PHONY: pot
pot:
	$(INSTALL_DEPS) build
	@$(CMAKE) -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF >/dev/null
	@$(CMAKE) --build build/release --target pot

# The fuzz targets are built too: make test runs each on its seeds for a few seconds.
test:
	$(INSTALL_DEPS) test
	@$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DDIM_SANITIZE=ON -DDIM_WERROR=ON >/dev/null
	@$(CMAKE) --build build/test -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-build FUZZ_JOBS=$(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

# The window's sound through a PulseAudio server the test starts, alone (make test runs it too).
test-sound:
	$(INSTALL_DEPS) test
	@$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DDIM_SANITIZE=ON -DDIM_WERROR=ON >/dev/null
	@$(CMAKE) --build build/test -j $(JOBS) --target dimmelborg
	cd build/test && ctest --output-on-failure -L sound-server

# The release configuration, benchmarks included, with warnings as errors: what make run builds,
# checked as strictly as the test build.
check-release:
	$(INSTALL_DEPS) unit bench
	@$(CMAKE) -S . -B build/release-check -DCMAKE_BUILD_TYPE=Release -DDIM_WERROR=ON \
	  -DDIM_BENCH=ON >/dev/null
	@$(CMAKE) --build build/release-check -j $(JOBS)

# The C++ sources as .clang-format lays them out. The list is taken when the recipe runs, once
# git is surely installed.
FORMATTED := git ls-files -z '*.cpp' '*.h'
check-format:
	$(INSTALL_DEPS) format
	@set -o pipefail; $(FORMATTED) | xargs -0 -r clang-format --dry-run --Werror
format:
	$(INSTALL_DEPS) format
	@set -o pipefail; $(FORMATTED) | xargs -0 -r clang-format -i

# clang-tidy 14 (.clang-tidy) over src/ and tools/, in parallel; any finding fails. It reads the
# compile commands of a clang configuration of its own, which needs nothing built (the module's
# digest, written once the module is built, is given a stand-in). The runner
# always colours its output; the colours are taken out for logs.
TIDY_JOBS ?= $(JOBS)
check-tidy:
	$(INSTALL_DEPS) tidy
	@$(CMAKE) -S . -B build/tidy -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DDIM_TESTS=OFF >/dev/null
	@# The module's digest is written once the module is built; the checks only need its names.
	@test -e build/tidy/generated/app/desktop_module_digest.h || { \
	  mkdir -p build/tidy/generated/app && printf '%s\n' '#pragma once' '#include <cstddef>' \
	  'namespace dim {' 'inline constexpr std::size_t kDesktopModuleSize = 0;' \
	  'inline constexpr char kDesktopModuleSha256[] = "";' '}' \
	  >build/tidy/generated/app/desktop_module_digest.h; }
	@set -o pipefail; run-clang-tidy-14 -clang-tidy-binary clang-tidy-14 -p build/tidy -quiet \
	  -j $(TIDY_JOBS) '$(CURDIR)/(src|tools)/.*\.cpp$$' | sed 's/\x1b\[[0-9;]*m//g'

# Every include under src/ and tools/ against the table in docs/architecture.md.
check-layers:
	$(INSTALL_DEPS) layers
	@python3 tools/check-layers

# Random games through the sanitizer build of `make test`: SOAK_GAMES (default 10000), SOAK_JOBS.
soak:
	$(INSTALL_DEPS) soak
	@$(CMAKE) -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DDIM_SANITIZE=ON -DDIM_WERROR=ON >/dev/null
	@$(CMAKE) --build build/test -j $(JOBS) --target dimmelborg
	SOAK_KEEP=build/soak-failures python3 tests/soak/soak.py build/test/dimmelborg

bench:
	$(INSTALL_DEPS) bench
	@$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF -DDIM_BENCH=ON >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	python3 bench/memory_flat.py build/bench/dimmelborg

# The game in a browser: build/web/ (index.html, the script, the .wasm, the sound worklet), or
# with SINGLE=1 one index.html that also opens from file://. Built with Debian's emscripten.
WEB_PORT ?= 8000
WEB_BUILD := build/web-cmake$(if $(SINGLE),-single)
web:
	$(INSTALL_DEPS) web
	@NODE_PATH=/usr/share/nodejs $(CMAKE) -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake \
	  "-DCMAKE_CROSSCOMPILING_EMULATOR=$$(command -v node);--no-experimental-fetch" \
	  -DDIM_TESTS=OFF -DDIM_WEB_DIR=$(CURDIR)/build/web -DDIM_WEB_SINGLE=$(if $(SINGLE),ON,OFF) >/dev/null
	@NODE_PATH=/usr/share/nodejs $(CMAKE) --build $(WEB_BUILD) -j $(JOBS) --target web_page
	@cat build/web/sizes.md
	@$(if $(SINGLE),:,python3 tools/web-sizes.py build/web/sizes.md docs/performance.md)

serve-web: web
	@echo "http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops)"
	python3 -m http.server --bind 127.0.0.1 --directory build/web $(WEB_PORT)

# The Windows program, cross-built with Debian's mingw-w64: build/windows/dimmelborg.exe, the zip
# and the installer. The libraries it links are built once from Debian's source packages into
# build/windows-libs (tools/windows-libs); the build's own tools run under Wine.
WINDOWS_LIBS := $(CURDIR)/build/windows-libs
WINDOWS_CONFIGURE = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/windows-x64.cmake \
  -DDIM_WINDOWS_PREFIX=$(WINDOWS_LIBS)/prefix \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/tools/windows-run;$(WINDOWS_LIBS)/wineprefix"
windows:
	$(INSTALL_DEPS) windows
	@WINDOWS_LIBS_JOBS=$(JOBS) tools/windows-libs $(WINDOWS_LIBS)
	@$(CMAKE) -S . -B build/windows -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF $(WINDOWS_CONFIGURE) >/dev/null
	@$(CMAKE) --build build/windows -j $(JOBS) --target windows_packages
	@cd build/windows && ls -l dimmelborg.exe dimmelborg-*-windows-x64.zip dimmelborg-*-setup.exe

# The window's figures under Xvfb (docs/performance.md): the release build, measured from outside
# by bench/window_probe (XTEST and DAMAGE on the X server).
bench-window:
	$(INSTALL_DEPS) bench-window
	@$(CMAKE) -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DDIM_TESTS=OFF -DDIM_BENCH=ON >/dev/null
	@$(CMAKE) --build build/bench -j $(JOBS) --target dimmelborg window_probe
	@bash bench/window.sh build/bench/dimmelborg build/bench/bench/window_probe

# Each fuzz target runs FUZZ_SECONDS (an hour by default) on its seeds (fuzz/corpus/<target>) and what it found
# before (build/fuzz/corpus/<target>); crashes land in build/fuzz/crashes.
FUZZ_SECONDS ?= 3600
FUZZ_JOBS ?= 2
fuzz: fuzz-build
	@tools/run-fuzz build/fuzz $(FUZZ_SECONDS)

fuzz-build:
	$(INSTALL_DEPS) fuzz
	@$(CMAKE) -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DDIM_TESTS=OFF -DDIM_FUZZ=ON >/dev/null
	@$(CMAKE) --build build/fuzz -j $(FUZZ_JOBS) --target fuzz_all

clean:
	rm -rf build
