// Lists the overlay pages with their full addresses and the size a browser
// source needs, from the same layout the pages are drawn from.
"use strict";

document.addEventListener("DOMContentLoaded", () => {
    const body = document.getElementById("pages");
    const state = document.getElementById("state");
    state.textContent = `${location.origin}/state.json`;
    fetch("/layout.json", { cache: "no-store" })
        .then((response) => response.json())
        .then((layout) => {
            for (const page of layout.pages) {
                const client = layout.windows[page.windows[0]].client;
                const row = document.createElement("tr");
                const address = `${location.origin}${page.path}`;
                const link = document.createElement("a");
                link.href = page.path;
                link.textContent = address;
                const cells = [document.createTextNode(page.title), link,
                               document.createTextNode(`${client[0]} × ${client[1]}`)];
                for (const content of cells) {
                    const cell = document.createElement("td");
                    cell.appendChild(content);
                    row.appendChild(cell);
                }
                body.appendChild(row);
            }
        });
});
