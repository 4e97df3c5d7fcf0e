// The broadcast pages: one 1920 × 1080 layout per address (/broadcast/dive,
// /rank, /start, /judges, /leaderboard, /history), drawn from the on-air model in the
// state (state.onAir.graphics[layout]): a graphic is drawn only while it is
// on air. Its panel comes in when it goes on air and goes out when it goes
// off; new content changes the texts in place. While nothing changes nothing
// runs (no timer, no animation frame) but a list's ?cycle. Record texts are
// set as text, never as markup.
//   ?hold=SECONDS   in auto, the dive card goes out that long after each dive
//   ?n=N            the leaderboard's length (default 5, at most 16)
//   ?afterRound=N   the rank list shows the standing after round N, worked
//                   out from the event's dives (state.history)
//   ?cycle=SECONDS  a list pages itself, every SECONDS, from its first page
//                   whenever a list of a new round or event arrives
//   ?back=RRGGBB&text=RRGGBB&penalty=RRGGBB  colours other than the operator's
//   ?token=...      passed on to the feed
//   ?template=1     loads off air and waits for play(), as a playout
//                   server's template does
// A playout server's HTML producer (and any script) calls the globals
// play(), stop(), next() and update(data): play() puts this page on air
// whatever the model says until stop() takes it off, since the server's
// layer is the take for its own output; next() pages a list; update() sets
// the options above from templateData XML or a JSON object. Inside a browser
// source that tells its visibility (window.obsstudio), the page is drawn only
// while the source is visible or active, and comes in each time it becomes so.
// A copy of this page in a template folder picks its layout from
// <html data-layout="dive|rank|start|judges|leaderboard|history">.
"use strict";

(() => {
    const root = document.documentElement;
    const params = new URLSearchParams(location.search);
    // A copy in a template folder names its layout: <html data-layout="rank">.
    const kind = root.dataset.layout || location.pathname.replace(/^\/broadcast\//, "").replace(/\/$/, "");

    // Nothing on air is smaller, even a text shrunk to fit: it must read on
    // a phone-sized stream.
    const SmallestFacePx = 28;
    const DefaultPageRows = 16;

    const text = (value) => (value === undefined || value === null ? "" : String(value));
    const seconds = (value) => Math.max(0, Number(value) || 0);
    const colourOption = (value) => (/^[0-9a-fA-F]{6}$/.test(text(value)) ? `#${value}` : "");
    // The options a page takes from its address or from update(); an empty
    // value means the default.
    const OptionReaders = {
        hold: seconds,
        n: (value) => Math.min(16, Math.max(1, Math.trunc(Number(value) || 5))),
        afterRound: (value) => Math.max(0, Math.trunc(Number(value) || 0)),
        // Under a second would page faster than a list can be read.
        cycle: (value) => (seconds(value) > 0 ? Math.max(1, seconds(value)) : 0),
        back: colourOption,
        text: colourOption,
        penalty: colourOption,
    };
    const options = {};
    for (const [name, read] of Object.entries(OptionReaders))
        options[name] = read(params.get(name));

    let state = null;
    let panel = null;
    let fill = null;
    let filled = null;
    let shownDive = null;
    let holdTimer = 0;
    let heldOut = false;
    // The page's own say over going on air: null follows the model, true
    // (play) and false (stop, or a template waiting for play) override it.
    let forced = params.get("template") === "1" ? false : null;
    // A browser source that is neither visible nor active draws nothing;
    // null until it says, as a page out of such a source always draws.
    const source = { visible: null, active: null };
    const sourceShows = () => (source.visible === null && source.active === null) || source.visible || source.active;
    // A list's own page (first row), while it pages itself; null follows the model.
    let ownFirst = null;
    let listKey = null;
    let modelFirst = null;
    let cycleTimer = 0;
    // States drawn, for tests and tools to wait on.
    let updates = 0;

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

    // The shorter forms of a name as broadcasts fit one, each diver of a pair
    // alike: the first name to its initial ("A. Surname", "J.-L. Surname"),
    // then the surname alone. A name written surname first in capitals keeps
    // it ("SURNAME A.", then "SURNAME").
    function nameForms(name) {
        const initial = (word) => word.split("-").map((part) => (part ? `${[...part][0]}.` : "")).join("-");
        const capitals = (word) => word === word.toUpperCase() && word !== word.toLowerCase();
        const divers = name.split(" / ").map((one) => {
            const words = one.trim().split(/\s+/);
            if (words.length < 2)
                return [one, one];
            if (capitals(words[0]) && !words.every(capitals)) {
                const given = words.findIndex((word) => !capitals(word));
                const surname = words.slice(0, given);
                return [[...surname, ...words.slice(given).map(initial)].join(" "), surname.join(" ")];
            }
            return [[initial(words[0]), ...words.slice(1)].join(" "), words.slice(1).join(" ")];
        });
        return [0, 1].map((form) => divers.map((forms) => forms[form]).join(" / "));
    }

    // What fitTexts last wrote into a text, to tell it from what fill wrote since.
    const fittedTexts = new WeakMap();
    let graphemes = null;

    // Fits every .fit text in the panel into its box, each step only for the
    // texts the one before left too wide: a name takes its shorter forms;
    // then every text of the role (its classes) takes one smaller face, never
    // under the smallest; only then is a text cut between two characters,
    // with an ellipsis, each diver of a pair alike. A text shortened keeps
    // its whole in data-full. Each step reads every width in one layout.
    function fitTexts() {
        if (!panel)
            return;
        const all = [...panel.querySelectorAll(".fit")];
        for (const node of all) {
            node.removeAttribute("style");
            const full = node.getAttribute("data-full");
            if (full !== null) {
                if (fittedTexts.get(node) === node.textContent)
                    node.textContent = full;
                node.removeAttribute("data-full");
            }
        }
        const wide = all.filter(tooWide);
        if (wide.length)
            fitWide(all, wide);
    }

    const tooWide = (node) => node.clientWidth > 0 && node.scrollWidth > node.clientWidth;

    // The steps for the texts too wide for their boxes, of all the panel's.
    function fitWide(all, wide) {
        const show = (node, shown) => {
            if (shown === node.textContent)
                return;
            if (node.dataset.full === undefined)
                node.dataset.full = node.textContent;
            node.textContent = shown;
            fittedTexts.set(node, shown);
        };
        for (const form of [0, 1]) {
            const names = wide.filter((node) => node.classList.contains("name"));
            if (names.length === 0)
                break;
            for (const node of names)
                show(node, nameForms(node.dataset.full === undefined ? node.textContent : node.dataset.full)[form]);
            wide = wide.filter(tooWide);
        }
        for (let step = 0; step < 6 && wide.length; ++step) {
            const sizes = new Map();
            for (const node of wide) {
                const size = parseFloat(getComputedStyle(node).fontSize);
                const wanted = Math.max(SmallestFacePx, Math.floor(size * node.clientWidth / node.scrollWidth) - 1);
                if (size > SmallestFacePx)
                    sizes.set(node.className, Math.min(sizes.has(node.className) ? sizes.get(node.className) : size, wanted));
            }
            if (sizes.size === 0)
                break;
            for (const node of all) {
                if (sizes.has(node.className))
                    node.style.fontSize = `${sizes.get(node.className)}px`;
            }
            wide = wide.filter(tooWide);
        }
        if (wide.length === 0)
            return;
        // The most characters of each diver that fit, found by halving
        // between what fits (none assumed) and what is too wide (all).
        graphemes = graphemes || new Intl.Segmenter(undefined, { granularity: "grapheme" });
        const cuts = wide.map((node) => {
            const whole = node.textContent;
            const pieces = (node.classList.contains("name") ? whole.split(" / ") : [whole])
                .map((piece) => Array.from(graphemes.segment(piece), (each) => each.segment));
            return { node, pieces, fits: 0, over: Math.max(...pieces.map((piece) => piece.length)), tried: 0 };
        });
        const cut = (entry, keep) => entry.pieces.map((piece) => (piece.length > keep
            ? `${piece.slice(0, keep).join("").replace(/[\s\p{P}\p{Cf}]+$/u, "")}\u2026` : piece.join(""))).join(" / ");
        for (let open = cuts; (open = open.filter((entry) => entry.over - entry.fits > 1)).length;) {
            for (const entry of open) {
                entry.tried = (entry.fits + entry.over) >> 1;
                show(entry.node, cut(entry, entry.tried));
            }
            for (const entry of open) {
                if (tooWide(entry.node))
                    entry.over = entry.tried;
                else
                    entry.fits = entry.tried;
            }
        }
        for (const entry of cuts)
            show(entry.node, cut(entry, entry.fits));
    }

    // --- the dive card -------------------------------------------------

    // Each part isolated, so numbers and names keep their order right to left.
    const shownParts = new WeakMap();
    function parts(node, list) {
        node.hidden = list.length === 0;
        const key = list.join("\n");
        if (shownParts.get(node) === key)
            return;
        shownParts.set(node, key);
        const nodes = [];
        for (const part of list) {
            if (nodes.length)
                nodes.push(Object.assign(element("span", "sep"), { textContent: "  ·  " }));
            nodes.push(Object.assign(element("bdi", "part"), { textContent: part }));
        }
        node.replaceChildren(...nodes);
    }

    // The children of `node` made these, touched only when they are not.
    function keepChildren(node, children) {
        let same = children.length === node.childNodes.length;
        for (let i = 0; same && i < children.length; ++i)
            same = node.childNodes[i] === children[i];
        if (!same)
            node.replaceChildren(...children);
    }

    function buildCard() {
        panel = element("section", "panel card", document.body);
        const banner = element("div", "banner fit", panel);
        const body = element("div", "box body", panel);
        const place = element("div", "badge place ranked fit", body);
        const who = element("div", "who", body);
        const name = element("div", "name fit", who);
        const club = element("div", "club team fit", who);
        const description = element("div", "description fit", who);
        const meta = element("div", "meta fit", who);
        const dive = element("div", "dive", body);
        const code = element("div", "code fit", dive);
        const tariff = element("div", "badge tariff fit", dive);
        const scores = element("div", "scores", body);
        const scoreLabel = element("div", "label", scores);
        const score = element("div", "value score", scores);
        const totalLabel = element("div", "label", scores);
        const total = element("div", "value total", scores);
        const awards = element("div", "box awards", panel);
        // Made the first time they are needed and kept: an update makes no
        // element unless it shows more of them than any before.
        const groups = [];
        const boxes = [];
        const factNodes = {};
        let facts = null;
        function showFacts(model) {
            const shown = [];
            for (const fact of ["needs", "predict"]) {
                if (model[fact] === "")
                    continue;
                const node = factNodes[fact] || (factNodes[fact] = element("bdi", fact));
                setText(node, model[fact]);
                shown.push(node);
            }
            facts = facts || element("div", "facts");
            keepChildren(facts, shown);
            return facts;
        }
        // Each text by its part of the model; the optional ones hidden when empty.
        const textNodes = [banner, place, tariff, name, club, code, scoreLabel, score, totalLabel, total];
        const textParts = ["banner", "place", "tariff", "name", "club", "code", "scoreLabel", "score", "totalLabel", "total"];
        const OptionalTexts = 3;
        fill = (model) => {
            for (let i = 0; i < textNodes.length; ++i) {
                setText(textNodes[i], model[textParts[i]]);
                if (i < OptionalTexts)
                    textNodes[i].hidden = model[textParts[i]] === "";
            }
            parts(description, model.description);
            parts(meta, model.meta);
            // The boxes in place written over; laid anew only when the groups,
            // the number of awards or the facts change.
            const laid = awards.childNodes;
            let at = 0;
            let labels = 0;
            let awarded = 0;
            let same = true;
            for (const group of model.awards) {
                if (group.label) {
                    const label = groups[labels++];
                    same = same && label !== undefined && laid[at++] === label;
                    if (same)
                        setText(label, group.label);
                }
                for (let i = 0; same && i < group.values.length; ++i) {
                    const box = boxes[awarded++];
                    same = box !== undefined && laid[at++] === box;
                    if (same) {
                        setText(box, group.values[i].text);
                        box.className = group.values[i].dropped ? "badge award dropped" : "badge award";
                    }
                }
            }
            const withFacts = model.needs !== "" || model.predict !== "";
            if (!same || withFacts || at !== laid.length)
                layAwards(model, withFacts);
        };
        function layAwards(model, withFacts) {
            const nodes = [];
            let labels = 0;
            let awarded = 0;
            for (const group of model.awards) {
                if (group.label) {
                    const label = groups[labels] || (groups[labels] = element("div", "group"));
                    ++labels;
                    setText(label, group.label);
                    nodes.push(label);
                }
                for (const award of group.values) {
                    const box = boxes[awarded] || (boxes[awarded] = element("div", "badge award"));
                    ++awarded;
                    setText(box, award.text);
                    box.className = award.dropped ? "badge award dropped" : "badge award";
                    nodes.push(box);
                }
            }
            if (withFacts)
                nodes.push(showFacts(model));
            keepChildren(awards, nodes);
            awards.hidden = nodes.length === 0;
        }
    }

    // A caption's %1, %2 ... filled in; empty when the caption or a value is missing.
    function filledIn(caption, ...values) {
        if (text(caption) === "" || values.some((value) => text(value) === ""))
            return "";
        return text(caption).replace(/%([1-9])/g, (all, n) => text(values[Number(n) - 1]));
    }

    const number = (value) => Number(text(value).trim().replace(",", "."));
    const yes = (value) => value === true || /^(true|t|y|yes|1|-1)$/i.test(text(value).trim());

    // How many of the highest and of the lowest awards a panel cancels, by
    // the number of awards in each group: a panel of 5 one each, of 7 two
    // each; synchronised, the execution group of 4 (9 judges) one each and
    // of 6 (11 judges) two each, the synchronisation group of 5 one each.
    const Cancelled = { individual: [{ 5: 1, 7: 2 }], synchro: [{ 4: 1, 6: 2 }, { 5: 1 }] };
    // Of equal awards the earlier counts as the lower. Marked only when what
    // is left adds up to the record's judges' total: a host with other rules
    // is shown no mark rather than a wrong one.
    function markDropped(groups, rules, judgesTotal) {
        const marked = [];
        let left = 0;
        let valid = judgesTotal !== "";
        for (let g = 0; g < groups.length; ++g) {
            const group = [];
            const values = [];
            for (let i = 0; i < groups[g].length; ++i) {
                group.push({ text: groups[g][i], dropped: false });
                values.push(number(groups[g][i]));
                valid = valid && Number.isFinite(values[i]);
            }
            marked.push(group);
            // Each time the lowest and the highest of those left.
            for (let each = valid ? rules[g][group.length] || 0 : 0; each > 0; --each) {
                let low = -1;
                let high = -1;
                for (let i = 0; i < values.length; ++i) {
                    if (group[i].dropped)
                        continue;
                    if (low < 0 || values[i] < values[low])
                        low = i;
                    if (high < 0 || values[i] >= values[high])
                        high = i;
                }
                group[low].dropped = true;
                group[high].dropped = true;
            }
            valid = valid && rules[g][group.length] > 0;
            for (let i = 0; i < values.length; ++i)
                left += group[i].dropped ? 0 : values[i];
        }
        if (!valid || !(Math.abs(left - number(judgesTotal)) <= 0.001)) {
            for (let g = 0; g < marked.length; ++g)
                for (let i = 0; i < marked[g].length; ++i)
                    marked[g][i].dropped = false;
        }
        return marked;
    }

    // The record's values the card shows, each trimmed once.
    const CardFields = ["DiverA", "DiverB", "TeamA", "TeamB", "TeamCodeA", "Board", "DiveNo", "Position", "Place",
                        "ERound", "NoOfRounds", "EStart", "NoOfDivers", "EventTitle", "DiveDescription", "Needs",
                        "Predict", "Tariff", "Points", "CumPoints", "JTot", "J1", "J2", "J3", "J4", "J5", "J6", "J7",
                        "J8", "J9", "J10", "J11"];

    // Two texts with a separator between, or the one that is not empty.
    const both = (a, b, separator) => (a === "" ? b : b === "" ? a : a + separator + b);

    function cardModel(content) {
        if (content.window !== "individual" && content.window !== "synchro")
            return null;
        const synchro = content.window === "synchro";
        const values = content.scoreBText || {};
        const texts = content.texts || {};
        const v = {};
        for (let i = 0; i < CardFields.length; ++i)
            v[CardFields[i]] = text(values[CardFields[i]]).trim();
        const labelled = (label, value) => (value === "" ? "" : both(text(texts[label]), value, " "));
        const pair = both(v.DiverA, v.DiverB, " / ");
        // A pair of one club names it once.
        const teams = synchro && v.TeamB !== v.TeamA ? both(v.TeamA, v.TeamB, " / ") : v.TeamA;
        const raw = content.scoreB || {};
        const ranked = yes(raw.ShowRank) && !yes(raw.DoNotRank);
        // Synchronised: the execution judges in J1-J6, synchronisation in J7-J11.
        const groups = synchro ? [[], []] : [[]];
        for (let i = 1; i <= (synchro ? 11 : 7); ++i) {
            if (v[`J${i}`] !== "")
                groups[synchro && i > 6 ? 1 : 0].push(v[`J${i}`]);
        }
        const marked = markDropped(groups, Cancelled[content.window], v.JTot);
        const captions = synchro ? [text(texts.lblExec), text(texts.lblSynch)] : [""];
        const awards = [];
        for (let g = 0; g < marked.length; ++g) {
            if (marked[g].length)
                awards.push({ label: captions[g], values: marked[g] });
        }
        const meta = [];
        for (const part of [labelled("lblRound", both(v.ERound, v.NoOfRounds, "/")),
                            labelled("lblStart", both(v.EStart, v.NoOfDivers, "/")), v.EventTitle]) {
            if (part !== "")
                meta.push(part);
        }
        return {
            banner: content.banner && content.banner.shown ? text(content.banner.text) : "",
            place: ranked ? filledIn(texts.lblPlace, v.Place) : "",
            name: synchro ? (pair !== "" ? pair : text(content.pairLabel)) : v.DiverA,
            club: both(teams, v.TeamCodeA, " \u00b7 "),
            meta,
            description: v.Board === "" ? (v.DiveDescription === "" ? [] : [v.DiveDescription])
                                        : (v.DiveDescription === "" ? [`${v.Board} m`] : [`${v.Board} m`, v.DiveDescription]),
            needs: filledIn(texts.lblNeeds, v.Needs),
            predict: filledIn(texts.lblPredict, v.Predict),
            code: v.DiveNo.endsWith(v.Position) ? v.DiveNo : both(v.DiveNo, v.Position, " "),
            tariff: v.Tariff,
            scoreLabel: text(texts.lblScore),
            score: v.Points,
            totalLabel: text(texts.lblTotal),
            total: v.CumPoints,
            awards,
        };
    }

    // --- the full-frame lists -----------------------------------------

    // Each list's cells in the state's column order, as row classes.
    const ListColumns = {
        rank: ["num place", "score", "wide name", "tcode team"],
        start: ["num", "wide name", "tcode team"],
        judges: ["tcode team", "wide name"],
    };

    function buildList() {
        panel = element("section", "panel box list", document.body);
        const header = element("header", "", panel);
        const title = element("div", "title fit", header);
        const event = element("div", "event fit", header);
        const round = element("div", "round", header);
        const range = element("div", "range", header);
        const rows = element("div", "rows", panel);
        fill = (model) => {
            panel.classList.toggle("final", model.final);
            setText(title, model.title);
            setText(event, model.event);
            setText(round, model.round);
            round.hidden = model.round === "";
            setText(range, model.range);
            const classes = ListColumns[kind];
            rows.replaceChildren(...model.rows.map((cells, i) => {
                const row = element("div", model.podium[i] ? `row podium ${model.podium[i]}` : "row");
                classes.forEach((name, i) => {
                    element("div", `${name} fit`, row).textContent = text(cells[i]);
                });
                return row;
            }));
        };
    }

    // The round the host gives the final results.
    const FinalRound = 103;
    const Podium = { 1: "gold", 2: "silver", 3: "bronze" };

    const pageRows = () => Math.max(1, Math.trunc(Number(state.onAir && state.onAir.pageRows) || DefaultPageRows));
    const rowsOf = (content) => (Array.isArray(content.rows) ? content.rows : []);

    // The first row of the page drawn: the page's own while it pages
    // itself, else the model's.
    function firstRow(content, graphic) {
        const first = ownFirst !== null ? ownFirst : Number(graphic.page && graphic.page.first) || 1;
        return first >= 1 && first <= rowsOf(content).length ? first : 1;
    }

    function listModel(content, graphic) {
        const all = rowsOf(content);
        if (all.length === 0)
            return null;
        const first = firstRow(content, graphic);
        const rows = all.slice(first - 1, first - 1 + pageRows())
            .map((cells) => (Array.isArray(cells) ? cells.map(text) : []));
        const range = kind !== "judges" ? `${first}\u2013${first + rows.length - 1} / ${text(content.entryCount)}` : "";
        const texts = content.texts || {};
        const final = kind === "rank" && Number(content.round) === FinalRound;
        const rounds = Number(content.rounds) || 0;
        const round = kind !== "judges" && !final && content.round >= 1 && content.round <= rounds
            ? filledIn(texts.lblRoundOf, content.round, rounds) : "";
        return {
            title: final && text(texts.lblFinal) !== "" ? text(texts.lblFinal) : text(content.title),
            event: text(content.eventTitle),
            final,
            round,
            range,
            rows,
            // The final results set the first three places apart.
            podium: rows.map((cells) => (final ? Podium[text(cells[0]).trim()] || "" : "")),
        };
    }

    // The page after `first`, back to the first after the last.
    function pageAfter(content, first) {
        return first + pageRows() > rowsOf(content).length ? 1 : first + pageRows();
    }

    // --- the leaderboard strip ----------------------------------------

    function buildLeaders() {
        panel = element("section", "panel box leaders", document.body);
        fill = (model) => {
            // The design lays out the columns by the number of entries.
            panel.dataset.entries = String(model.rows.length);
            panel.replaceChildren(...model.rows.map((cells) => {
                const entry = element("div", "leader");
                element("div", "badge num place fit", entry).textContent = cells[0];
                element("div", "lname name fit", entry).textContent = cells[2];
                element("div", "score", entry).textContent = cells[1];
                return entry;
            }));
        };
    }

    function leadersModel(content) {
        const rows = rowsOf(content);
        if (rows.length === 0)
            return null;
        return { rows: rows.slice(0, options.n).map((cells) => (Array.isArray(cells) ? cells.map(text) : [])) };
    }

    // --- the dives so far ----------------------------------------------

    // The columns in the content's order: each caption and the cell's classes.
    const HistoryColumns = [["lblHRound", "round num"], ["lblHDive", "dive code"], ["lblHTariff", "tariff"],
                            ["lblHPoints", "score"], ["lblHTotal", "total"], ["lblHPlace", "place"]];

    function buildHistory() {
        panel = element("section", "panel box history", document.body);
        const header = element("header", "", panel);
        const title = element("div", "title fit", header);
        const name = element("div", "name fit", header);
        const club = element("div", "club team fit", header);
        const event = element("div", "event fit", header);
        const heads = element("div", "heads", panel);
        const rows = element("div", "rows", panel);
        fill = (model) => {
            setText(title, model.title);
            title.hidden = model.title === "";
            setText(name, model.name);
            setText(club, model.club);
            club.hidden = model.club === "";
            setText(event, model.event);
            heads.replaceChildren(...HistoryColumns.map(([, classes], i) => {
                const head = element("div", `${classes} fit`);
                head.textContent = model.captions[i];
                return head;
            }));
            rows.replaceChildren(...model.rows.map((cells, r) => {
                const row = element("div", model.current[r] ? "row current" : "row");
                HistoryColumns.forEach(([, classes], i) => {
                    element("div", `${classes} fit`, row).textContent = text(cells[i]);
                });
                return row;
            }));
        };
    }

    function historyModel(content) {
        const rows = rowsOf(content).map((cells) => (Array.isArray(cells) ? cells.map(text) : []));
        if (rows.length === 0)
            return null;
        const texts = content.texts || {};
        return {
            title: text(content.title),
            name: text(content.name),
            club: text(content.team),
            event: text(content.eventTitle),
            captions: HistoryColumns.map(([caption]) => text(texts[caption])),
            rows,
            // The round on air set apart.
            current: rows.map((cells) => Number(cells[0]) === Number(content.round)),
        };
    }

    // The dives as they were when the rank list was held, which a held
    // standing keeps as the list keeps its rows.
    let heldHistory = null;

    // The rank list's content with the standing after ?afterRound in place
    // of its rows; null while the event has no such round yet.
    function standingAfter(content, graphic) {
        heldHistory = graphic.mode === "held" ? heldHistory || state.history : null;
        const history = heldHistory || state.history;
        const standings = history && Array.isArray(history.standings) ? history.standings : [];
        const standing = standings.find((each) => Number(each.round) === options.afterRound);
        if (!standing)
            return null;
        const rows = rowsOf(standing);
        return Object.assign({}, content || {}, {
            eventTitle: text(history.eventTitle),
            round: options.afterRound,
            entryCount: rows.length,
            columns: standing.columns,
            rows,
        });
    }

    // --- on air and off -------------------------------------------------

    const Layouts = {
        dive: { build: buildCard, model: cardModel },
        rank: { build: buildList, model: listModel, pages: true },
        start: { build: buildList, model: listModel, pages: true },
        judges: { build: buildList, model: listModel, pages: true },
        leaderboard: { build: buildLeaders, model: leadersModel },
        history: { build: buildHistory, model: historyModel },
    };
    const layout = Layouts[kind] || Layouts.dive;

    const graphicOf = () => (state && state.onAir && state.onAir.graphics && state.onAir.graphics[kind]) || null;

    function goOut() {
        panel.classList.remove("in");
        root.dataset.shown = "0";
    }

    // Comes in from out of sight; `again` starts the motion over when it is
    // in already (a browser source shown again).
    function goIn(again) {
        if (again && panel.classList.contains("in")) {
            panel.style.transition = "none";
            panel.classList.remove("in");
            void panel.offsetWidth;
            panel.style.transition = "";
        }
        panel.classList.add("in");
        root.dataset.shown = "1";
    }

    function colour(name, fallback) {
        return options[name] || text(fallback);
    }

    // The operator's colours (or the address's) in a rule of their own
    // cascade layer, never inline: a browser source's custom CSS or a
    // template overrides them with an ordinary rule. An adopted sheet adds
    // no node to the page.
    let colourSheet = null;
    let colourKey = null;
    function setColours(colours) {
        const key = `${colour("back", colours.back)} ${colour("text", colours.text)} ${colour("penalty", colours.penalty)}`;
        if (key !== colourKey) {
            colourKey = key;
            writeColours(colours);
        }
    }

    function writeColours(colours) {
        const valid = (value) => (/^#[0-9a-fA-F]{3,8}$/.test(value) ? value : "");
        const declarations = ["back", "text", "penalty"]
            .map((name) => [name, valid(colour(name, colours[name]))])
            .filter(([, value]) => value !== "")
            .map(([name, value]) => `--${name}: ${value};`).join(" ");
        const css = `@layer quorvane.operator { :root { ${declarations} } }`;
        if (!colourSheet) {
            colourSheet = new CSSStyleSheet();
            document.adoptedStyleSheets = [colourSheet, ...document.adoptedStyleSheets];
        }
        colourSheet.replaceSync(css);
    }

    // A list of a new round or event starts its own paging at the first page;
    // the operator's paging takes over from next() unless the page cycles.
    function followList(content, graphic) {
        const key = JSON.stringify([content.round, content.eventTitle]);
        if (key !== listKey) {
            listKey = key;
            ownFirst = options.cycle ? 1 : null;
            restartCycle();
        }
        const first = Number(graphic.page && graphic.page.first) || 1;
        if (first !== modelFirst) {
            modelFirst = first;
            if (!options.cycle)
                ownFirst = null;
        }
    }

    // In auto, ?hold takes the card out that long after each new dive.
    function followDive(model, graphic) {
        const dive = JSON.stringify(Object.assign({}, model, { scoreLabel: 0, totalLabel: 0 }));
        if (dive === shownDive)
            return;
        shownDive = dive;
        heldOut = false;
        clearTimeout(holdTimer);
        holdTimer = 0;
        if (options.hold && graphic.mode === "auto" && graphic.onAir) {
            holdTimer = setTimeout(() => {
                holdTimer = 0;
                heldOut = true;
                render();
            }, options.hold * 1000);
        }
    }

    function onAirNow(graphic) {
        if (!sourceShows())
            return false;
        if (forced !== null)
            return forced;
        if (!graphic.onAir)
            return false;
        return !(kind === "dive" && graphic.mode === "auto" && options.hold && heldOut);
    }

    let cycling = false;
    function restartCycle() {
        clearTimeout(cycleTimer);
        cycleTimer = 0;
        if (!cycling || !options.cycle)
            return;
        cycleTimer = setTimeout(() => {
            cycleTimer = 0;
            const graphic = graphicOf();
            if (graphic && graphic.content)
                ownFirst = pageAfter(graphic.content, firstRow(graphic.content, graphic));
            restartCycle();
            render();
        }, options.cycle * 1000);
    }

    // The cycle runs only while a list of more than one page is on air.
    function setCycling(wanted) {
        if (wanted === cycling)
            return;
        cycling = wanted;
        restartCycle();
    }

    function render(again) {
        if (!state || !panel)
            return;
        setColours(state.colours || {});
        const direction = state.language && state.language.direction === "rtl" ? "rtl" : "ltr";
        const graphic = graphicOf();
        const given = graphic && graphic.content && typeof graphic.content === "object" ? graphic.content : null;
        const content = kind === "rank" && options.afterRound && graphic ? standingAfter(given, graphic) : given;
        if (content && layout.pages)
            followList(content, graphic);
        const model = content ? layout.model(content, graphic) : null;
        if (model && kind === "dive")
            followDive(model, graphic);
        const wanted = model !== null && onAirNow(graphic);
        if (wanted) {
            // What is drawn compared as data: the same content sent again (a
            // colour change, a second page connecting) touches nothing.
            const all = JSON.stringify([direction, model]);
            if (all !== filled) {
                filled = all;
                root.dir = direction;
                fill(model);
                fitTexts();
            }
            if (again || !panel.classList.contains("in"))
                goIn(again);
        } else if (panel.classList.contains("in")) {
            // What went out stays drawn as it was while it fades.
            goOut();
        }
        setCycling(wanted && layout.pages === true && rowsOf(content).length > pageRows());
        root.dataset.updates = String(++updates);
    }

    // --- the calls of a playout server and of a browser source -----------

    // templateData XML (<templateData><componentData id="n"><data id="text"
    // value="8"/></componentData>...) or a JSON object, as text or as is.
    function optionsIn(data) {
        if (data && typeof data === "object")
            return data;
        const written = text(data).trim();
        if (written.startsWith("{"))
            return JSON.parse(written);
        if (!written.startsWith("<"))
            throw new Error("neither templateData XML nor a JSON object");
        const xml = new DOMParser().parseFromString(written, "application/xml");
        if (xml.querySelector("parsererror"))
            throw new Error("templateData that is not XML");
        const found = {};
        for (const component of xml.querySelectorAll("templateData > componentData[id]")) {
            const value = component.querySelector("data[id='text']") || component.querySelector("data");
            found[component.getAttribute("id")] = value ? value.getAttribute("value") : "";
        }
        return found;
    }

    window.play = () => {
        forced = true;
        render();
    };
    window.stop = () => {
        forced = false;
        render();
    };
    window.next = () => {
        const graphic = graphicOf();
        if (!layout.pages || !graphic || !graphic.content)
            return;
        ownFirst = pageAfter(graphic.content, firstRow(graphic.content, graphic));
        restartCycle();
        render();
    };
    window.update = (data) => {
        let given;
        try {
            given = optionsIn(data);
        } catch (error) {
            console.warn(`update() ignored: ${error.message}`);
            return;
        }
        const cycleBefore = options.cycle;
        for (const [name, read] of Object.entries(OptionReaders)) {
            if (Object.prototype.hasOwnProperty.call(given, name))
                options[name] = read(given[name]);
        }
        if (options.cycle !== cycleBefore) {
            ownFirst = options.cycle ? 1 : null;
            restartCycle();
        }
        if (!options.hold) {
            clearTimeout(holdTimer);
            holdTimer = 0;
        }
        // The leaderboard's length or the colours may have changed what is drawn.
        filled = null;
        render();
    };

    // The source shown again, or said to be shown for the first time (it may
    // have been loaded out of sight), brings the graphic in anew.
    if (window.obsstudio) {
        const follow = (name) => (event) => {
            const now = Boolean(event.detail && event.detail[name]);
            const unknown = source.visible === null && source.active === null;
            const before = sourceShows() && !unknown;
            source[name] = now;
            render(now && !before);
        };
        window.addEventListener("obsSourceVisibleChanged", follow("visible"));
        window.addEventListener("obsSourceActiveChanged", follow("active"));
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
            // Only what this page draws from is kept, not the other graphics' parts.
            const onAir = received.onAir || {};
            state = {
                colours: received.colours,
                language: received.language,
                onAir: { pageRows: onAir.pageRows, graphics: { [kind]: onAir.graphics && onAir.graphics[kind] } },
                // The standing after a round is drawn from the dives so far.
                history: kind === "rank" && options.afterRound ? received.history : undefined,
            };
            render();
        });
    });
})();
