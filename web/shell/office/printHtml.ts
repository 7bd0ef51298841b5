// Printing an HTML page through the system print dialog: the page goes into
// an invisible frame of its own, so the desktop around it is not printed.

/** Prints the HTML; the dialog proposes the title as the file name. */
export function printHtml(html: string, title: string): Promise<void> {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  Object.assign(frame.style, {
    position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0', visibility: 'hidden',
  });
  document.body.appendChild(frame);
  const doc = frame.contentDocument;
  if (!doc) {
    frame.remove();
    return Promise.reject(new Error('Could not open the print view.'));
  }
  doc.open();
  doc.write(html);
  doc.close();
  return new Promise((resolve) => {
    const print = () => {
      const pageTitle = document.title;
      document.title = title;
      try {
        frame.contentWindow?.focus();
        frame.contentWindow?.print();
      } finally {
        document.title = pageTitle;
        setTimeout(() => frame.remove(), 1000);
        resolve();
      }
    };
    if (frame.contentWindow) setTimeout(print, 50);
    else frame.addEventListener('load', print, { once: true });
  });
}
