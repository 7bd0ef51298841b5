// Office document access, shared by Sheets, Letters and Slides.
export { fileNameOf, readDocumentText, writeDocumentBytes, writeDocumentText } from './documentFiles';
export { printHtml } from './printHtml';
export { documentWindowTitle } from './windowTitle';
export { IMAGE_EXTENSIONS, imageMimeOf, loadImageDataUrl } from './imageFiles';
export { openFailureMessage } from './openFailure';
