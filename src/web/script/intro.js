
// What the page says of itself: until the script has run and the repair
// has compiled it offers nothing and says why it cannot run; then what it
// offers.
// Owns #needs-script, #wasm-missing, #wasm-forbidden, #wasm-too-old,
// #intro-choose, #intro-unchanged, #privacy, #controls, #how and #drop.
function introOf(engine) {
    // Whether the repair can run here: else the line that says why.
    function start() {
        if (engine.cannotRun !== "") {
            $(engine.cannotRun).hidden = false;
            return false;
        }
        for (const id of ["intro-choose", "intro-unchanged", "controls"])
            $(id).hidden = false;
        return true;
    }

    function reset() {
        for (const id of ["needs-script", "wasm-missing", "wasm-forbidden", "wasm-too-old", "intro-choose", "intro-unchanged", "controls"])
            $(id).hidden = true;
    }

    return Object.freeze({ start, reset });
}
