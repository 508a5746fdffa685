# Wraps the CMake build. `make test BUILD=dir CMAKE_FLAGS=...` builds and
# tests another configuration side by side (see .ci/run).
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO := $(BUILD)/demo

.PHONY: all configure test demo clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Cuts the example GIF sheets into tile text files (sheetcut without
# arguments, as in a game's art directory), checks them against the bundled
# text files, paints them back into sheets, and shows each sheet's header.
demo: all
	@rm -rf $(DEMO) && mkdir -p $(DEMO)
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

clean:
	rm -rf $(BUILD)
