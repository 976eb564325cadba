# SPDX-License-Identifier: GPL-3.0-or-later
# make run  — install what is missing, build, start the program
# make test — install what is missing, build with sanitizers, run every test
JOBS ?= $(shell nproc)

.PHONY: run test build build-test setup bench fuzz soak clean install package

setup:
	bash scripts/setup.sh

build: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j$(JOBS)

run: build
	./build/quenvary $(ARGS)

build-test: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUENVARY_SANITIZE=ON -DQUENVARY_TESTS=ON
	cmake --build build-test -j$(JOBS)

test: build-test
	cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# Installs under $(PREFIX) (staged under $(DESTDIR) when given): the program and what it opens in
# $(PREFIX)/lib/quenvary, the command $(PREFIX)/bin/quenvary, menu entry, icons, manual page.
PREFIX ?= /usr/local
install: build
	cmake -S . -B build -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	DESTDIR=$(DESTDIR) cmake --install build --strip

# The Debian package quenvary_<version>_<arch>.deb, here: `sudo apt install ./quenvary_*.deb`.
# Built with Debian's hardening flags, as Debian's own packages are.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: setup
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build build-package -j$(JOBS)
	cd build-package && cpack -B $(CURDIR)/build-package/cpack
	cp build-package/cpack/quenvary_*.deb .

# Not part of `make test`: kills registry writers at random moments (SOAK_TRIALS per phase).
SOAK_TRIALS ?= 100
soak: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQUENVARY_SANITIZE=ON -DQUENVARY_TESTS=ON
	cmake --build build-test -j$(JOBS) --target registry_soak
	./build-test/tests/registry_soak ./build-test/tests/registry_writer $(SOAK_TRIALS)

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENVARY_BENCH=ON
	cmake --build build-bench -j$(JOBS)

fuzz: setup
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DQUENVARY_FUZZ=ON -DQUENVARY_TESTS=ON
	cmake --build build-fuzz -j$(JOBS)

clean:
	rm -rf build build-test build-bench build-fuzz build-package quenvary_*.deb
