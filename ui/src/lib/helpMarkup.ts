// Help and error texts carry "$n" (line break) and "$p" (paragraph) marks. Error texts quote
// file paths and preset names from other people's files, so the text is escaped before any
// markup is added: nothing in it can become an element or a script.

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

export function helpMarkup(text: string): string {
  const lines = escapeHtml(text)
    .split('$n')
    .map((piece) => piece.trim())
    .join('<br>');
  return lines
    .split('$p')
    .map((piece) => `<p>${piece.trim()}</p>`)
    .join('');
}
