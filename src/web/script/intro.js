
// What the page says of itself: until the script has run and the repair
// has compiled it offers nothing and says why it cannot run; then what it
// offers.
// Owns #needs-script, #wasm-missing, #wasm-forbidden, #wasm-too-old,
// #intro-choose, #intro-unchanged, #privacy, #controls, #how and #drop.
function introOf(engine) {
    // The lines that say why the repair cannot run, by engine.cannotRun.
    const cannotRun = [$("wasm-missing"), $("wasm-forbidden"), $("wasm-too-old")];

    // Whether the repair can run here: else the line that says why.
    function start() {
        if (engine.cannotRun !== "") {
            cannotRun.find((line) => line.id === engine.cannotRun).hidden = false;
            return false;
        }
        for (const element of [$("intro-choose"), $("intro-unchanged"), $("controls")])
            element.hidden = false;
        return true;
    }

    function reset() {
        for (const element of [$("needs-script"), ...cannotRun, $("intro-choose"), $("intro-unchanged"), $("controls")])
            element.hidden = true;
    }

    return Object.freeze({ start, reset });
}
