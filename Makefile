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

# Paints each example tile text file into a sheet of its own, and all three
# into one, then shows each sheet's header.
demo: all
	@mkdir -p $(DEMO)
	@for set in monsters objects other; do \
	  echo "sheetpaint $(DEMO)/$$set.ppm examples/$$set.txt"; \
	  $(BUILD)/sheetpaint $(DEMO)/$$set.ppm examples/$$set.txt || exit 1; \
	done
	@echo "sheetpaint -w 8 $(DEMO)/all.ppm examples/monsters.txt examples/objects.txt examples/other.txt"
	@$(BUILD)/sheetpaint -w 8 $(DEMO)/all.ppm examples/monsters.txt examples/objects.txt examples/other.txt
	@for f in $(DEMO)/*.ppm; do printf '%-28s %s\n' "$$f" "$$(head -n 1 $$f)"; done

clean:
	rm -rf $(BUILD)
