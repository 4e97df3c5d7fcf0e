// The broadcast pages: one 1920 × 1080 layout per address (/broadcast/dive,
// /rank, /start, /judges, /leaderboard) drawn from the same state the
// window-exact pages show. A panel slides in when what it shows changes and
// fades out when it goes; while nothing changes nothing runs (no timer, no
// animation frame). Record texts are set as text, never as markup.
//   ?hold=SECONDS  the dive card goes out that long after each dive
//   ?n=N           the leaderboard's length (default 5, at most 16)
//   ?back=RRGGBB&text=RRGGBB&penalty=RRGGBB  colours other than the operator's
//   ?token=...     passed on to the feed
// A copy of this page in a template folder picks its layout from
// <html data-layout="dive|rank|start|judges|leaderboard">.
"use strict";

(() => {
    const root = document.documentElement;
    const params = new URLSearchParams(location.search);
    // A copy in a template folder names its layout: <html data-layout="rank">.
    const kind = root.dataset.layout || location.pathname.replace(/^\/broadcast\//, "").replace(/\/$/, "");
    const holdSeconds = Math.max(0, Number(params.get("hold")) || 0);
    const leaderCount = Math.min(16, Math.max(1, Math.trunc(Number(params.get("n")) || 5)));

    const SmallestFacePx = 14;

    let state = null;
    let panel = null;
    let fill = null;
    let shownData = null;
    let shownAll = null;
    let holdTimer = 0;

    const text = (value) => (value === undefined || value === null ? "" : String(value));

    function element(tag, className, parent) {
        const node = document.createElement(tag);
        if (className)
            node.className = className;
        if (parent)
            parent.appendChild(node);
        return node;
    }

    function setText(node, value) {
        const wanted = text(value);
        if (node.textContent !== wanted)
            node.textContent = wanted;
    }

    // Shrinks the face of every .fit text in the panel until it fits its box:
    // every width read in one layout, then again only for those it changed.
    function fitTexts() {
        if (!panel)
            return;
        let nodes = [...panel.querySelectorAll(".fit")];
        for (const node of nodes)
            node.style.fontSize = "";
        for (let step = 0; step < 6 && nodes.length; ++step) {
            const wide = nodes.filter((node) => node.clientWidth > 0 && node.scrollWidth > node.clientWidth)
                .map((node) => [node, node.clientWidth / node.scrollWidth, parseFloat(getComputedStyle(node).fontSize)]);
            nodes = [];
            for (const [node, share, size] of wide) {
                if (size <= SmallestFacePx)
                    continue;
                node.style.fontSize = `${Math.max(SmallestFacePx, Math.floor(size * share) - 1)}px`;
                nodes.push(node);
            }
        }
    }

    // --- the dive card -------------------------------------------------

    function buildCard() {
        panel = element("section", "panel card", document.body);
        const banner = element("div", "banner fit", panel);
        const body = element("div", "box body", panel);
        const place = element("div", "badge place fit", body);
        const who = element("div", "who", body);
        const name = element("div", "name fit", who);
        const club = element("div", "club fit", who);
        const meta = element("div", "meta fit", who);
        const dive = element("div", "dive", body);
        const code = element("div", "code fit", dive);
        const tariff = element("div", "badge tariff fit", dive);
        const scores = element("div", "scores", body);
        const scoreLabel = element("div", "label", scores);
        const score = element("div", "value", scores);
        const totalLabel = element("div", "label", scores);
        const total = element("div", "value", scores);
        const awards = element("div", "box awards", panel);
        fill = (model) => {
            banner.hidden = !model.banner;
            setText(banner, model.banner);
            place.hidden = model.place === "";
            setText(place, model.place);
            setText(name, model.name);
            setText(club, model.club);
            // Each part isolated, so numbers and names keep their order right to left.
            if (meta.dataset.parts !== JSON.stringify(model.meta)) {
                meta.dataset.parts = JSON.stringify(model.meta);
                const nodes = [];
                for (const part of model.meta) {
                    if (nodes.length)
                        nodes.push(Object.assign(element("span", "sep"), { textContent: "  ·  " }));
                    nodes.push(Object.assign(element("bdi", "part"), { textContent: part }));
                }
                meta.replaceChildren(...nodes);
            }
            setText(code, model.code);
            setText(tariff, model.tariff);
            tariff.hidden = model.tariff === "";
            setText(scoreLabel, model.scoreLabel);
            setText(score, model.score);
            setText(totalLabel, model.totalLabel);
            setText(total, model.total);
            const nodes = [];
            for (const group of model.awards) {
                if (group.label) {
                    const label = element("div", "group");
                    label.textContent = group.label;
                    nodes.push(label);
                }
                for (const award of group.values) {
                    const box = element("div", "badge award");
                    box.textContent = award;
                    nodes.push(box);
                }
            }
            awards.replaceChildren(...nodes);
            awards.hidden = nodes.length === 0;
        };
    }

    function cardModel() {
        const dive = state.dive || {};
        if (state.mode !== 1 || !state.record || (dive.window !== "individual" && dive.window !== "synchro"))
            return null;
        const synchro = dive.window === "synchro";
        const values = state.scoreBText || {};
        const texts = (state.texts && state.texts[`dive-${dive.window}`]) || {};
        const v = (field) => text(values[field]).trim();
        const joined = (parts, separator) => parts.filter((part) => part !== "").join(separator);
        const fraction = (a, b) => joined([v(a), v(b)], "/");
        const labelled = (label, value) => (value === "" ? "" : joined([text(texts[label]), value], " "));
        const pair = joined([v("DiverA"), v("DiverB")], " / ");
        const name = synchro ? (pair !== "" ? pair : text(dive.pairLabel)) : v("DiverA");
        const club = synchro ? joined([joined([v("TeamA"), v("TeamB")], " / "), v("TeamCodeA")], " · ")
                             : joined([v("TeamA"), v("TeamCodeA")], " · ");
        const board = v("Board") === "" ? "" : (dive.boardUnitShown ? `${v("Board")} m` : v("Board"));
        const code = v("DiveNo").endsWith(v("Position")) ? v("DiveNo") : joined([v("DiveNo"), v("Position")], " ");
        const awards = (from, to) => {
            const list = [];
            for (let i = from; i <= to; ++i)
                if (v(`J${i}`) !== "")
                    list.push(v(`J${i}`));
            return list;
        };
        return {
            banner: dive.banner && dive.banner.shown ? text(dive.banner.text) : "",
            place: v("Place"),
            name,
            club,
            meta: [labelled("lblRound", fraction("ERound", "NoOfRounds")),
                   labelled("lblStart", fraction("EStart", "NoOfDivers")),
                   joined([board, v("DiveDescription")], " "), v("EventTitle")].filter((part) => part !== ""),
            code,
            tariff: v("Tariff"),
            scoreLabel: text(texts.lblScore),
            score: v("Points"),
            totalLabel: text(texts.lblTotal),
            total: v("CumPoints"),
            awards: synchro ? [{ label: text(texts.lblExec), values: awards(1, 6) },
                               { label: text(texts.lblSynch), values: awards(7, 11) }].filter((g) => g.values.length)
                            : [{ label: "", values: awards(1, 7) }].filter((g) => g.values.length),
        };
    }

    // --- the full-frame lists -----------------------------------------

    // Each list's cells in the state's column order, as row classes.
    const ListColumns = {
        rank: ["num", "score", "wide", "tcode"],
        start: ["num", "wide", "tcode"],
        judges: ["tcode", "wide"],
    };

    function buildList() {
        panel = element("section", "panel box list", document.body);
        const header = element("header", "", panel);
        const title = element("div", "title fit", header);
        const event = element("div", "event fit", header);
        const range = element("div", "range", header);
        const rows = element("div", "rows", panel);
        fill = (model) => {
            setText(title, model.title);
            setText(event, model.event);
            setText(range, model.range);
            const classes = ListColumns[kind];
            rows.replaceChildren(...model.rows.map((cells) => {
                const row = element("div", "row");
                classes.forEach((name, i) => {
                    element("div", `${name} fit`, row).textContent = text(cells[i]);
                });
                return row;
            }));
        };
    }

    function listModel() {
        const list = state.lists && state.lists[kind];
        if (!list || !list.open || !Array.isArray(list.rows) || list.rows.length === 0)
            return null;
        const rows = list.rows.map((cells) => (Array.isArray(cells) ? cells.map(text) : []));
        const range = list.first !== undefined && kind !== "judges"
            ? `${list.first}–${list.first + rows.length - 1} / ${text(state.entryCount)}` : "";
        return { title: text(list.title), event: text(list.eventTitle), range, rows };
    }

    // --- the leaderboard strip ----------------------------------------

    function buildLeaders() {
        panel = element("section", "panel box leaders", document.body);
        panel.style.setProperty("--columns", String(Math.min(leaderCount, 5)));
        fill = (model) => {
            panel.replaceChildren(...model.rows.map((cells) => {
                const entry = element("div", "leader");
                element("div", "badge num fit", entry).textContent = cells[0];
                element("div", "lname fit", entry).textContent = cells[2];
                element("div", "score", entry).textContent = cells[1];
                return entry;
            }));
        };
    }

    function leadersModel() {
        const lists = state.lists || {};
        // The top of the ranking whatever page the rank list is on.
        const list = lists.leaders || (lists.rank && lists.rank.first === 1 ? lists.rank : null);
        if (!list || !list.open || !Array.isArray(list.rows) || list.rows.length === 0)
            return null;
        return { rows: list.rows.slice(0, leaderCount).map((cells) => (Array.isArray(cells) ? cells.map(text) : [])) };
    }

    // --- showing and hiding ---------------------------------------------

    const Layouts = {
        dive: { build: buildCard, model: cardModel },
        rank: { build: buildList, model: listModel },
        start: { build: buildList, model: listModel },
        judges: { build: buildList, model: listModel },
        leaderboard: { build: buildLeaders, model: leadersModel },
    };
    const layout = Layouts[kind] || Layouts.dive;

    function hide() {
        panel.classList.remove("in");
        root.dataset.shown = "0";
    }

    function show(fresh) {
        if (panel.classList.contains("in")) {
            // Already on air: the new content slides over briefly.
            if (fresh)
                panel.animate([{ opacity: 0.2, transform: "translateX(-18px)" }, { opacity: 1, transform: "none" }],
                              { duration: 260, easing: "ease-out" });
        } else {
            panel.classList.add("in");
        }
        root.dataset.shown = "1";
    }

    function colour(name, fallback) {
        const own = params.get(name);
        return own && /^[0-9a-fA-F]{6}$/.test(own) ? `#${own}` : text(fallback);
    }

    function render() {
        if (!state || !panel)
            return;
        const colours = state.colours || {};
        root.style.setProperty("--back", colour("back", colours.back));
        root.style.setProperty("--text", colour("text", colours.text));
        root.style.setProperty("--penalty", colour("penalty", colours.penalty));
        const rtl = state.language && state.language.direction === "rtl";
        const direction = rtl ? "rtl" : "ltr";
        const model = layout.model();
        // What is on air compared as data: the same record sent again (a
        // colour change, a second page connecting) changes nothing.
        const all = JSON.stringify([direction, model]);
        if (all !== shownAll) {
            shownAll = all;
            root.dir = direction;
            const data = model ? JSON.stringify(Object.assign({}, model, { scoreLabel: 0, totalLabel: 0, title: 0 })) : null;
            const fresh = data !== shownData;
            shownData = data;
            if (model === null) {
                hide();
            } else {
                fill(model);
                fitTexts();
                // Only a new record brings the card back after its hold.
                if (fresh || !holdSeconds)
                    show(fresh);
                if (fresh && holdSeconds && kind === "dive") {
                    clearTimeout(holdTimer);
                    holdTimer = setTimeout(() => {
                        holdTimer = 0;
                        hide();
                    }, holdSeconds * 1000);
                }
            }
            if (model === null && holdTimer) {
                clearTimeout(holdTimer);
                holdTimer = 0;
            }
        }
        root.dataset.updates = String(Number(root.dataset.updates || "0") + 1);
    }

    document.addEventListener("DOMContentLoaded", () => {
        document.title = `Quorvane: ${kind}`;
        root.dataset.layout = kind;
        layout.build();
        root.dataset.shown = "0";
        // A face that arrives late measures differently.
        document.fonts.addEventListener("loadingdone", fitTexts);
        // What is on air stays until the next state arrives.
        window.QuorvaneFeed.follow((received) => {
            state = received;
            render();
        });
    });
})();
