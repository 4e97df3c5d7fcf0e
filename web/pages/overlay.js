// Draws one overlay window from the state Quorvane sends over a WebSocket.
// Every text from the record is set as text (textContent), never as markup.
// The page keeps what it shows while the program is away and reconnects by
// itself; between messages it does nothing at all.
"use strict";

(() => {
    const root = document.documentElement;
    const parameters = new URLSearchParams(location.search);
    if (parameters.get("background") === "solid")
        root.classList.add("solid");
    const { withToken, retryLater, follow } = window.QuorvaneFeed;
    // ?scale=N draws the window N times larger, laid out again at that size
    // so its text stays sharp (a zoom, not a stretched picture).
    const scale = Number(parameters.get("scale"));
    if (Number.isFinite(scale) && scale >= 0.25 && scale <= 8 && scale !== 1)
        root.style.zoom = String(scale);

    let layout = null;
    let state = null;
    let views = [];

    const px = (n) => `${n}px`;
    const text = (value) => (value === undefined || value === null ? "" : String(value));
    const flipped = (align) => (align === "left" ? "right" : align === "right" ? "left" : align);

    function setText(element, value) {
        const wanted = text(value);
        if (element.textContent !== wanted)
            element.textContent = wanted;
    }

    function intersects(a, b) {
        return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
    }

    function buildWindow(key, design) {
        const element = document.createElement("div");
        element.className = "window";
        element.dataset.window = key;
        element.style.width = px(design.client[0]);
        element.style.height = px(design.client[1]);
        element.hidden = true;
        const controls = [];
        const banner = design.controls.find((control) => control.kind === "banner");
        for (const control of design.controls) {
            const [left, top, width, height] = control.rect;
            const node = document.createElement("div");
            node.className = control.kind === "grid" ? "grid" : "label";
            node.dataset.name = control.name;
            node.style.top = px(top);
            node.style.height = px(height);
            if (control.kind === "caption") {
                // Sized to its text; a right-aligned caption keeps its right edge.
                if (control.align === "right")
                    node.style.right = px(design.client[0] - left - width);
                else
                    node.style.left = px(left);
            } else {
                node.style.left = px(left);
                node.style.width = px(width);
            }
            if (control.kind === "banner")
                node.classList.add("banner");
            const underBanner = banner !== undefined && control !== banner && intersects(control.rect, banner.rect);
            element.appendChild(node);
            controls.push({ control, node, underBanner });
        }
        document.body.appendChild(element);
        return { key, design, element, controls };
    }

    function build() {
        const page = layout.pages.find((entry) => entry.path === location.pathname) || layout.pages[0];
        document.title = `Quorvane: ${page.title}`;
        views = page.windows.map((key) => buildWindow(key, layout.windows[key]));
    }

    function alignFor(align, rtl) {
        return rtl ? flipped(align) : align;
    }

    function renderGrid(node, control, list, rtl) {
        const font = layout.font;
        const rows = list && list.open && Array.isArray(list.rows) ? list.rows : [];
        const fresh = [];
        for (const cells of rows) {
            const row = document.createElement("div");
            row.className = "row";
            let next = 0;
            for (const column of control.columns) {
                const cell = document.createElement("div");
                cell.className = "cell";
                cell.style.width = px(column.width);
                const align = alignFor(column.align, rtl);
                cell.style.textAlign = align;
                // The window insets aligned text by 3 px from the edge it is
                // aligned to; right to left, its text meets the other edge.
                if (!rtl && column.align === "left")
                    cell.style.paddingLeft = px(font.cellTextSide);
                if (!rtl && column.align === "right")
                    cell.style.paddingRight = px(font.cellTextSide);
                if (column.content !== "spacer") {
                    setText(cell, Array.isArray(cells) ? cells[next] : "");
                    ++next;
                }
                row.appendChild(cell);
            }
            fresh.push(row);
        }
        node.replaceChildren(...fresh);
    }

    function renderWindow(view, shown) {
        view.element.hidden = !shown;
        if (!shown)
            return;
        const rtl = state.language && state.language.direction === "rtl";
        const texts = (state.texts && state.texts[view.key]) || {};
        const values = state.scoreBText || {};
        const dive = state.dive || {};
        const banner = dive.banner || {};
        const lists = state.lists || {};
        for (const { control, node, underBanner } of view.controls) {
            if (control.kind !== "grid")
                node.style.textAlign = alignFor(control.align, rtl);
            else // right to left the window puts its grid in the mirrored place
                node.style.left = px(rtl ? view.design.client[0] - control.rect[0] - control.rect[2] : control.rect[0]);
            let hidden = underBanner && banner.shown === true;
            switch (control.kind) {
            case "caption":
            case "title":
                setText(node, texts[control.name]);
                break;
            case "bound":
                setText(node, values[control.field]);
                break;
            case "text":
                setText(node, control.text);
                break;
            case "boardUnit":
                setText(node, control.text);
                hidden = hidden || dive.boardUnitShown !== true;
                break;
            case "pair":
                setText(node, dive.pairLabel);
                break;
            case "banner":
                setText(node, banner.text);
                hidden = banner.shown !== true;
                break;
            case "grid":
                renderGrid(node, control, lists[view.design.list], rtl);
                break;
            }
            node.classList.toggle("hidden", hidden);
        }
    }

    function render() {
        if (!layout || !state)
            return;
        const colours = state.colours || {};
        root.style.setProperty("--back", text(colours.back));
        root.style.setProperty("--text", text(colours.text));
        root.style.setProperty("--penalty", text(colours.penalty));
        root.dir = state.language && state.language.direction === "rtl" ? "rtl" : "ltr";
        const dive = state.dive ? text(state.dive.window) : "none";
        for (const view of views) {
            const shown = view.key.startsWith("dive-") ? view.key === `dive-${dive}` : true;
            renderWindow(view, shown);
        }
        root.dataset.updates = String(Number(root.dataset.updates || "0") + 1);
    }

    function loadLayout() {
        fetch(withToken("/layout.json"), { cache: "no-store" })
            .then((response) => {
                if (!response.ok)
                    throw new Error(`layout: ${response.status}`);
                return response.json();
            })
            .then((loaded) => {
                layout = loaded;
                build();
                render();
            })
            .catch(() => retryLater(loadLayout));
    }

    document.addEventListener("DOMContentLoaded", () => {
        loadLayout();
        // What is on screen stays until the next state arrives.
        follow((received) => {
            state = received;
            render();
        });
    });
})();
