// The control page: a row per broadcast graphic with its tally and buttons,
// following what is on air over the pages' WebSocket. Each button posts to
// the control API with the token this page was opened with; the server
// served the page only with it, and nothing of it is written into the page.
// ?thumbnails=0 leaves out the small live pictures of the broadcast pages.
"use strict";

document.addEventListener("DOMContentLoaded", () => {
    const Graphics = [
        { name: "dive", title: "Dive card", pages: false },
        { name: "rank", title: "Rank list", pages: true },
        { name: "start", title: "Start list", pages: true },
        { name: "judges", title: "Judging panel", pages: true },
        { name: "leaderboard", title: "Leaderboard", pages: false },
        { name: "history", title: "Dives so far", pages: false },
    ];
    const Actions = ["take", "clear", "auto", "hold"];
    const ListActions = ["next", "first"];
    const Labels = { take: "Take", clear: "Clear", auto: "Auto", hold: "Hold", next: "Next", first: "First" };
    // The mode each action leaves the graphic in, to show which is chosen.
    const Modes = { take: "taken", clear: "cleared", auto: "auto", hold: "held" };

    const query = new URLSearchParams(location.search);
    const token = query.get("token") || "";
    const thumbnails = query.get("thumbnails") !== "0";
    const problem = document.getElementById("problem");
    const link = document.getElementById("link");
    const rows = {};

    const say = (text) => {
        problem.textContent = text;
        problem.hidden = text === "";
    };

    const element = (tag, className, parent) => {
        const made = document.createElement(tag);
        if (className)
            made.className = className;
        if (parent)
            parent.appendChild(made);
        return made;
    };

    function post(path) {
        return fetch(path, { method: "POST", cache: "no-store", headers: { "X-Quorvane-Token": token } })
            .then((response) => response.json().then((answer) => ({ response, answer }),
                                                     () => ({ response, answer: {} })))
            .then(({ response, answer }) => {
                if (!response.ok) {
                    say(answer.error ? `Refused: ${answer.error}` : `Refused (${response.status})`);
                    return;
                }
                say("");
                if (answer.onAir)
                    show(answer.onAir);
            }, () => say("Quorvane does not answer."));
    }

    const main = document.getElementById("graphics");
    for (const graphic of Graphics) {
        const row = element("section", "graphic", main);
        row.dataset.graphic = graphic.name;
        element("div", "tally", row).setAttribute("aria-hidden", "true");
        const name = element("div", "name", row);
        name.textContent = graphic.title;
        const state = element("div", "state", name);
        const buttons = element("div", "buttons", row);
        const pressed = {};
        for (const action of graphic.pages ? Actions.concat(ListActions) : Actions) {
            const button = element("button", action, buttons);
            button.type = "button";
            button.textContent = Labels[action];
            button.dataset.action = action;
            button.addEventListener("click", () => post(`/api/graphics/${graphic.name}/${action}`));
            pressed[action] = button;
        }
        if (thumbnails) {
            const thumb = element("div", "thumb", row);
            const frame = element("iframe", "", thumb);
            frame.title = `${graphic.title}, as it is on air`;
            frame.tabIndex = -1;
            frame.src = QuorvaneFeed.withToken(`/broadcast/${graphic.name}`);
        }
        rows[graphic.name] = { row, state, pressed, pages: graphic.pages };
    }
    document.getElementById("clear-all").addEventListener("click", () => post("/api/graphics/all/clear"));

    function show(onAir) {
        const graphics = (onAir && onAir.graphics) || {};
        for (const [name, parts] of Object.entries(rows)) {
            const shown = graphics[name];
            if (!shown)
                continue;
            parts.row.classList.toggle("on", shown.onAir === true);
            let text = `${shown.mode}, ${shown.onAir ? "on air" : "off air"}`;
            if (parts.pages && shown.page && shown.page.rows > 0) {
                const last = Math.min(shown.page.first + onAir.pageRows - 1, shown.page.rows);
                text += `, rows ${shown.page.first}–${last} of ${shown.page.rows}`;
            }
            if (!shown.content)
                text += ", nothing of its kind yet";
            parts.state.textContent = text;
            for (const [action, button] of Object.entries(parts.pressed)) {
                if (Modes[action])
                    button.setAttribute("aria-pressed", String(Modes[action] === shown.mode));
            }
        }
    }

    if (token === "")
        say("Open this page with its token: /control?token=… (the Token of [Web] in Quorvane.ini).");
    QuorvaneFeed.follow((state) => {
        link.textContent = "following Quorvane";
        link.classList.add("live");
        show(state.onAir);
    });
});
