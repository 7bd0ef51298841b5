// Messages shared by the drawing and the saving side.
export const ENCRYPTED_MESSAGE = 'This PDF is encrypted. The PDF Editor cannot open encrypted PDFs.';
