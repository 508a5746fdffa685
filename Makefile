# Wraps the CMake build. `make test BUILD=dir CMAKE_FLAGS=...` builds and
# tests another configuration side by side (see .ci/run).
BUILD ?= build
CMAKE_FLAGS ?=
# Passed to ctest: CTEST_FLAGS='-LE slow' leaves out the tests labelled slow.
CTEST_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO := $(BUILD)/demo

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

# The Debian packages that the goals given need are installed first where
# missing, or, when not root, the apt-get command that installs them is
# printed (setup/dependencies.sh). SETUP=true skips this.
SETUP ?= sh setup/dependencies.sh
setup_test := test
setup_demo := demo
setup_picture := test
setup_gallery-picture := test
setup_bench := bench
setup_package := package
setup_fuzz := fuzz
SETUP_GROUPS := $(or $(sort $(foreach goal,$(MAKECMDGOALS),$(setup_$(goal)))),build)

.PHONY: all configure test demo bench fuzz clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@$(SETUP) $(SETUP_GROUPS)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_FLAGS)

# First the artist's loop: each example file painted into a sheet, saved
# again by an outside encoder (netpbm's pnmtopng, which puts the palette in
# an order of its own, as an editor does), cut back into the file with -u,
# and the file unchanged. Then cuts the example GIF sheets into tile text
# files (sheetcut without arguments, as in a game's art directory), checks
# them against the bundled text files, paints them back into sheets, and
# shows each sheet's header; then sends each example file through a PNG
# sheet and back, and paints the gallery page of all three; last the
# artist's kit: a sheet with black transparent and back, the palette for an
# editor, a Tiled tileset and a JSON atlas.
demo: all
	@rm -rf $(DEMO) && mkdir -p $(DEMO)/loop
	@cp examples/*.txt $(DEMO)/loop/
	@for set in monsters objects other; do \
	  echo "sheetpaint $(DEMO)/loop/$$set.ppm $$set.txt; pnmtopng ... > $$set.png; sheetcut -u $$set.png $$set.txt"; \
	  $(BUILD)/sheetpaint $(DEMO)/loop/$$set.ppm $(DEMO)/loop/$$set.txt || exit 1; \
	  pnmtopng $(DEMO)/loop/$$set.ppm > $(DEMO)/loop/$$set.png 2>/dev/null || exit 1; \
	  printf '  '; $(BUILD)/sheetcut -u $(DEMO)/loop/$$set.png $(DEMO)/loop/$$set.txt || exit 1; \
	  cmp -s $(DEMO)/loop/$$set.txt examples/$$set.txt && echo "  $$set.txt came back unchanged" \
	    || { echo "  $$set.txt changed in the loop"; exit 1; }; \
	done
	@cp examples/*.gif $(DEMO)/
	@echo "sheetcut   (in $(DEMO): monsters.gif, objects.gif, other.gif)"
	@cd $(DEMO) && $(abspath $(BUILD))/sheetcut
	@for set in monsters objects other; do \
	  cmp -s $(DEMO)/$$set.txt examples/$$set.txt && echo "  $$set.txt is the same as examples/$$set.txt" \
	    || { echo "  $$set.txt differs from examples/$$set.txt"; exit 1; }; \
	done
	@for set in monsters objects other; do \
	  echo "sheetpaint $(DEMO)/$$set.ppm $(DEMO)/$$set.txt"; \
	  $(BUILD)/sheetpaint $(DEMO)/$$set.ppm $(DEMO)/$$set.txt || exit 1; \
	done
	@echo "sheetpaint -w 8 $(DEMO)/all.ppm examples/monsters.txt examples/objects.txt examples/other.txt"
	@$(BUILD)/sheetpaint -w 8 $(DEMO)/all.ppm examples/monsters.txt examples/objects.txt examples/other.txt
	@for f in $(DEMO)/*.ppm; do printf '  %-28s %s\n' "$$f" "$$(head -n 1 $$f)"; done
	@mkdir -p $(DEMO)/png
	@for set in monsters objects other; do \
	  echo "sheetpaint $(DEMO)/png/$$set.png examples/$$set.txt; sheetcut $(DEMO)/png/$$set.png $(DEMO)/png/$$set.txt"; \
	  $(BUILD)/sheetpaint $(DEMO)/png/$$set.png examples/$$set.txt || exit 1; \
	  $(BUILD)/sheetcut $(DEMO)/png/$$set.png $(DEMO)/png/$$set.txt || exit 1; \
	  cmp -s $(DEMO)/png/$$set.txt examples/$$set.txt && echo "  $$set.txt came back from its PNG byte for byte" \
	    || { echo "  $$set.txt differs after the PNG round trip"; exit 1; }; \
	done
	@echo "sheetpaint -w 8 $(DEMO)/tiles.html monsters.txt objects.txt other.txt   (in examples/)"
	@cd examples && $(abspath $(BUILD))/sheetpaint -w 8 $(abspath $(DEMO))/tiles.html monsters.txt objects.txt other.txt
	@echo "  the gallery of every example tile: open $(DEMO)/tiles.html in a browser"
	@mkdir -p $(DEMO)/kit
	@echo "sheetpaint -t 0,0,0 $(DEMO)/kit/monsters.png monsters.txt; sheetcut -u -t 0,0,0 ... monsters.txt   (black as transparent)"
	@cp examples/monsters.txt $(DEMO)/kit/monsters.txt
	@$(BUILD)/sheetpaint -t 0,0,0 $(DEMO)/kit/monsters.png $(DEMO)/kit/monsters.txt
	@printf '  '; $(BUILD)/sheetcut -u -t 0,0,0 $(DEMO)/kit/monsters.png $(DEMO)/kit/monsters.txt
	@cmp -s $(DEMO)/kit/monsters.txt examples/monsters.txt && echo "  monsters.txt came back through its transparent PNG unchanged" \
	  || { echo "  monsters.txt changed through its transparent PNG"; exit 1; }
	@echo "sheetpaint $(DEMO)/kit/tiles.gpl (and .pal, .hex) monsters.txt objects.txt other.txt   (the palette for an editor)"
	@cd examples && for ext in gpl pal hex; do $(abspath $(BUILD))/sheetpaint $(abspath $(DEMO))/kit/tiles.$$ext monsters.txt objects.txt other.txt || exit 1; done
	@printf '  %s\n' "$$(sed -n 5p $(DEMO)/kit/tiles.gpl)"
	@echo "sheetpaint -w 8 $(DEMO)/kit/tiles.tsx (and atlas.json) monsters.txt objects.txt other.txt   (for Tiled and engines)"
	@cd examples && $(abspath $(BUILD))/sheetpaint -w 8 $(abspath $(DEMO))/kit/tiles.tsx monsters.txt objects.txt other.txt
	@cd examples && $(abspath $(BUILD))/sheetpaint -w 8 $(abspath $(DEMO))/kit/atlas.json monsters.txt objects.txt other.txt
	@ls $(DEMO)/kit | sed 's/^/  /'

# Times the tools against netpbm's and giflib's on generated sheets of
# 1,300 to 200,000 tiles, each row with its target, instruction counts and
# the load average, then tilediff, tilemerge, the gallery page and the
# micro-benchmarks (see bench/run.sh; BENCH_QUICK=1 for a quick run).
# Needs netpbm, hyperfine, valgrind, time and python3.
bench: all
	bash bench/run.sh $(BUILD)

# Installs the two programs and their manual pages under $(PREFIX), below
# $(DESTDIR) when it is set (for packaging or a trial run).
PREFIX ?= /usr/local
DESTDIR ?=
.PHONY: install install-strip package picture gallery-picture
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The same, with the programs stripped of their symbols and debugging
# information, as the Debian package has them.
install-strip: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# A Debian package of the same files, installing under /usr, in $(BUILD)/.
package: all
	cd $(BUILD) && cpack -G DEB

# The README's picture, docs/examples.png: the sheet that `make demo`
# paints as all.ppm, enlarged four times without smoothing so that its
# pixels stay sharp. Needs netpbm; commit the result.
picture: all
	@mkdir -p $(BUILD)/picture
	$(BUILD)/sheetpaint -w 8 $(BUILD)/picture/all.ppm examples/monsters.txt examples/objects.txt examples/other.txt
	pamenlarge 4 $(BUILD)/picture/all.ppm > $(BUILD)/picture/all-4x.ppm
	pnmtopng $(BUILD)/picture/all-4x.ppm > $(BUILD)/picture/examples.png
	cp $(BUILD)/picture/examples.png docs/examples.png

# The README's picture of a gallery page, docs/gallery.png: the page of the
# example files, eight tiles a row, as headless Chromium shows it (needs
# chromium and the browser checks' node modules). Commit the result.
gallery-picture: all
	@mkdir -p $(BUILD)/picture
	cd examples && $(abspath $(BUILD))/sheetpaint -w 8 $(abspath $(BUILD))/picture/gallery.html monsters.txt objects.txt other.txt
	node tests/browser/picture.js $(BUILD)/picture/gallery.html docs/gallery.png 900

# Builds the fuzz targets with clang's fuzzer and sanitizers, replays the
# kept corpus, then fuzzes each target for FUZZ_SECONDS.
fuzz:
	@$(SETUP) $(SETUP_GROUPS)
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DTILES_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_sheetcut fuzz_sheetcut_png fuzz_sheetpaint fuzz_tilediff
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
