// A paper-clip button that asks for files from the device.
import { useRef } from 'react';

export function AttachFilesButton({ className, onFiles }: { className?: string; onFiles(files: File[]): void }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" className={className} aria-label="Attach files" onClick={() => input.current?.click()}>
        📎
      </button>
      <input
        ref={input}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          onFiles(Array.from(e.target.files ?? []));
          // The same file may be chosen again.
          e.target.value = '';
        }}
      />
    </>
  );
}
